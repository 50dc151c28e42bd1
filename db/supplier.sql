-- Schema of a supplier's ERP database, as far as the B2B client reaches it:
-- partners, the supplier's own record, ERP operators, B2B orders, articles and
-- stock, documents and open amounts, report names, the mail log, the orders
-- generated for the supplier, and the two functions the client calls.
-- The same schema is loaded into every supplier database (zul1, zul2, zul3).

-- Partners of the supplier; cod_cci is the fiscal code the login matches.
create table partener (
    partener                   varchar(100) primary key,
    cod_cci                    varchar(23),
    denumire                   varchar(200),
    limita_creditare_la_client double precision,
    nr_zile_intirz_admise      integer
);
create index partener_cod_cci on partener (cod_cci);

-- The supplier's own company record; one row.
create table eu (
    denumire   varchar(200) not null,
    cod_fiscal varchar(23),
    jas_ip     text  -- host[:port] of the report web service
);

-- ERP operators; the B2B client acts as one of them.
create table emitent (
    emitent                  varchar(50) primary key,
    operator_parola          text not null,
    em_email_adr             varchar(50),
    em_outgoing_email_server varchar(50),
    em_outgoing_email_port   integer,
    em_outgoing_email_secure boolean not null default false,
    em_outgoing_email_user   varchar(50),
    em_outgoing_email_psw    varchar(50)
);

-- Article master. da_nu_stocabil: kept in stock; da_nu_listare_catalog:
-- offered in the service catalogue.
create table articol (
    articol               varchar(200) primary key,
    um                    varchar(5),
    pret_vanz_lei         double precision,
    proc_tva              double precision,
    cod_bare              varchar(20),
    da_nu_stocabil        boolean not null default true,
    da_nu_listare_catalog boolean not null default false
);

-- Current stock, one row per article.
create table stoc (
    articol varchar(200) primary key,
    cant    double precision not null,
    constraint stoc_articol_fk foreign key (articol) references articol (articol)
        on update cascade on delete cascade
);

create view view_stoc_curent_b2b_det as
    select stoc.articol, stoc.cant, articol.um, articol.cod_bare
      from stoc
      join articol on articol.articol = stoc.articol
     where stoc.cant > 0;

-- B2B order headers. id_tranz is text but zero-padded from a sequence, so
-- that ordering by it as text gives creation order.
create sequence b2b_c_id_tranz_seq;
create table b2b_c (
    id_tranz               varchar(31) primary key
                               default lpad(nextval('b2b_c_id_tranz_seq')::text, 10, '0'),
    partener               varchar(100) not null references partener (partener)
                               on update cascade,
    data_livrare_cmd       date,
    obs                    text,
    data_finalizare        timestamp,
    data_preluare_furnizor timestamp,
    user_email_adr         varchar(51),
    canal_vanzare          varchar(77),
    -- Not known to the client: it must neither show nor write it.
    data_creare            timestamp not null default now()
);
alter sequence b2b_c_id_tranz_seq owned by b2b_c.id_tranz;
create index b2b_c_partener on b2b_c (partener);

-- B2B order positions. No foreign key on articol: an article may leave the
-- master while orders still name it.
create table b2b_c_poz (
    id_tranz varchar(31) not null references b2b_c (id_tranz)
                 on update cascade on delete cascade,
    articol  varchar(200) not null,
    cant     double precision,
    id       serial primary key
);
create index b2b_c_poz_id_tranz on b2b_c_poz (id_tranz);

-- The supplier's own orders, made from finalised B2B orders.
create table cmd_furnizor (
    id_cmd     serial primary key,
    id_tranz   varchar(31) not null unique,
    partener   varchar(100) not null,
    emitent    varchar(50) not null references emitent (emitent),
    data_cmd   timestamp not null default now(),
    nr_pozitii integer not null
);

-- Documents: invoices, receipts, payments and the rest. rest_mon is what is
-- still to be paid in the document's currency, val_mon_avans the part of an
-- advance not yet allocated. listare_permisa decides whether the document may
-- be printed (null: not decided, which refuses).
create table doc (
    data_doc        date not null,
    tip_doc         varchar(7) not null,
    nr_doc          varchar(15) not null,
    partener        varchar(100) references partener (partener) on update cascade,
    val_mon         double precision,
    moneda          varchar(3) not null default 'LEI',
    curs            double precision not null default 1,
    data_anulare    timestamp,
    data_scadenta   date,
    rest_mon        double precision not null default 0,
    val_mon_avans   double precision not null default 0,
    urm_incasare    boolean not null default true,
    listare_permisa boolean,
    primary key (data_doc, tip_doc, nr_doc)
);
create index doc_partener on doc (partener, data_doc);

-- Document lines. Deliberately without a partener column: the client's
-- six-month query names partener unqualified and means doc.partener.
create table doc_poz (
    id       serial primary key,
    data_doc date not null,
    tip_doc  varchar(7) not null,
    nr_doc   varchar(15) not null,
    articol  varchar(200) not null,
    cant     double precision not null,
    pret     double precision,
    foreign key (data_doc, tip_doc, nr_doc) references doc (data_doc, tip_doc, nr_doc)
        on update cascade on delete cascade
);
create index doc_poz_doc on doc_poz (data_doc, tip_doc, nr_doc);

-- Documents with something left open: an amount to pay or an advance not
-- yet allocated. Days of delay count from the due date to today; no due date
-- gives no delay.
create view view_doc_com_rest_curent as
    select data_doc, tip_doc, nr_doc, partener, moneda, curs, val_mon,
           val_mon_avans,
           rest_mon as rest_mon_com,
           data_scadenta,
           (current_date - data_scadenta)::integer as zile_intirziere,
           rest_mon * curs as rest_mon_com_lei,
           val_mon_avans * curs as val_mon_avans_lei,
           urm_incasare
      from doc
     where data_anulare is null
       and (rest_mon <> 0 or val_mon_avans <> 0);

-- Report names of the report web service, per report type. Several rows of a
-- type may exist; discontinued (or undecided, null) ones are old versions.
create table raport_tipizate (
    id             serial primary key,
    tipizat        varchar(20) not null,
    r_java_service text,
    discontinued   boolean
);

-- Log of documents sent by e-mail.
create table doc_email (
    id             serial primary key,
    data_doc       date not null,
    tip_doc        text not null,
    nr_doc         text not null,
    emitent        text not null references emitent (emitent),
    email_adr      text not null check (email_adr like '_%@_%'),
    data_trimitere timestamp not null default now(),
    foreign key (data_doc, tip_doc, nr_doc) references doc (data_doc, tip_doc, nr_doc)
        on update cascade on delete cascade
);

-- Whether a document may be printed: the document's own flag; null when the
-- document does not exist.
create function o_cl_doc_verif_list(p_data_doc date, p_tip_doc text, p_nr_doc text)
returns boolean
language sql stable
as $$
    select listare_permisa
      from doc
     where data_doc = p_data_doc and tip_doc = p_tip_doc and nr_doc = p_nr_doc
$$;

-- Takes over every finalised B2B order not taken over yet: one supplier order
-- per B2B order, issued by pemitent, and the takeover time on the B2B order.
-- Returns the supplier orders made by this call.
create function o_gen_cmd_din_b2b_zul(pemitent text)
returns setof cmd_furnizor
language plpgsql
as $$
begin
    if not exists (select 1 from emitent e where e.emitent = pemitent) then
        raise exception 'o_gen_cmd_din_b2b_zul: emitent necunoscut "%"', pemitent;
    end if;
    return query
    with preluate as (
        update b2b_c c
           set data_preluare_furnizor = now()
         where c.data_finalizare is not null
           and c.data_preluare_furnizor is null
        returning c.id_tranz, c.partener
    )
    insert into cmd_furnizor (id_tranz, partener, emitent, nr_pozitii)
    select p.id_tranz, p.partener, pemitent,
           (select count(*) from b2b_c_poz z where z.id_tranz = p.id_tranz)
      from preluate p
     order by p.id_tranz
    returning *;
end
$$;
