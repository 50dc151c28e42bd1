-- Central account database (zul_mob): user accounts, client firms, which
-- suppliers serve which firm, and where each supplier's ERP database lives.
-- Loaded as the owning role into an empty database.

-- A user account. The password is kept in plain text: the login compares it
-- as typed. data_creare is not read by the client; it is here so that
-- "select * from u" returns a column the client must simply ignore.
create table u (
    email_adr   varchar(51) primary key,
    p           text,
    first_name  text,
    last_name   text,
    mob_phone   varchar(21),
    data_creare timestamp not null default now()
);

create table b2b_clienti (
    cif_client  varchar(23) primary key,
    nume_client varchar(200) not null
);

-- Which client firm a user acts for.
create table b2b_clienti_u (
    email_adr  varchar(51) not null references u (email_adr)
                   on update cascade on delete cascade,
    cif_client varchar(23) not null references b2b_clienti (cif_client)
                   on update cascade on delete cascade,
    primary key (email_adr, cif_client)
);

-- Suppliers serving a client firm. No foreign key to m_firma on purpose: a
-- supplier may be listed before its database address is known.
create table furnizor_client (
    cif_client    varchar(23) not null references b2b_clienti (cif_client)
                      on update cascade on delete cascade,
    nume_furnizor varchar(200) not null,
    primary key (cif_client, nume_furnizor)
);

-- Where a supplier's ERP database lives.
create table m_firma (
    nume_firma varchar(200) primary key,
    ip         text,
    port       integer,
    db_name    text
);
