-- Test data of the central account database (zul_mob).
-- Needs the psql variable "port": the port of the cluster that holds the
-- supplier databases zul1, zul2 and zul3 (psql -v port=NNNN).
--
-- Users and what each one exercises:
--   ana.pop@client-unu.ro       firm RO100, four suppliers
--   fara.firma@client-unu.ro    no firm at all: passes the login, no supplier
--   gol@client-unu.ro           empty first name: display name starts with a blank
--   ștefan.țuțu@client-doi.ro   non-ASCII address and password, firm RO200
-- Suppliers of RO100 (inserted out of name order on purpose):
--   Alfa Distribuție      -> zul1, partner CLIENT UNU
--   Beta Construct        -> zul2, partner P-RO100
--   Delta Lipsă Partener  -> zul3, holds no partner for RO100
--   Gama Fără Adresă      -> no m_firma row

set client_encoding = 'UTF8';

insert into u (email_adr, p, first_name, last_name, mob_phone) values
    ('ana.pop@client-unu.ro',     'Parola#1', 'Ana',    'Popescu', '0722000001'),
    ('fara.firma@client-unu.ro',  'secret',   'Fără',   'Firmă',   null),
    ('gol@client-unu.ro',         'gol',      '',       'Ionescu', null),
    ('ștefan.țuțu@client-doi.ro', 'Țuică!2',  'Ștefan', 'Țuțu',    '0744000004');

insert into b2b_clienti (cif_client, nume_client) values
    ('RO100', 'Client Unu SRL'),
    ('RO200', 'Client Doi Șantier SA');

insert into b2b_clienti_u (email_adr, cif_client) values
    ('ana.pop@client-unu.ro',     'RO100'),
    ('gol@client-unu.ro',         'RO100'),
    ('ștefan.țuțu@client-doi.ro', 'RO200');

insert into furnizor_client (cif_client, nume_furnizor) values
    ('RO100', 'Delta Lipsă Partener'),
    ('RO100', 'Beta Construct'),
    ('RO100', 'Gama Fără Adresă'),
    ('RO100', 'Alfa Distribuție'),
    ('RO200', 'Beta Construct');

insert into m_firma (nume_firma, ip, port, db_name) values
    ('Alfa Distribuție',     '127.0.0.1', :port, 'zul1'),
    ('Beta Construct',       '127.0.0.1', :port, 'zul2'),
    ('Delta Lipsă Partener', '127.0.0.1', :port, 'zul3');
