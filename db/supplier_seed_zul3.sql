-- Test data of supplier database zul3 ("Delta Lipsă Partener"): holds no
-- partner for client firm RO100, has no report service address (empty
-- jas_ip) and an operator without mail settings.

set client_encoding = 'UTF8';

insert into partener (partener, cod_cci, denumire, limita_creditare_la_client, nr_zile_intirz_admise) values
    ('ALT CLIENT', 'RO999', 'Alt Client SRL', 5000, 10);

insert into eu (denumire, cod_fiscal, jas_ip) values
    ('Delta Lipsă Partener SRL', 'RO3003', '');

insert into emitent (emitent, operator_parola, em_email_adr,
                     em_outgoing_email_server, em_outgoing_email_port,
                     em_outgoing_email_secure, em_outgoing_email_user,
                     em_outgoing_email_psw) values
    ('B2B', 'k7w405', null, null, null, false, null, null);

insert into articol (articol, um, pret_vanz_lei, proc_tva, cod_bare, da_nu_stocabil, da_nu_listare_catalog) values
    ('Nisip spălat 0-4 mm', 'to', 65, 19, null, true, false);

insert into stoc (articol, cant) values
    ('Nisip spălat 0-4 mm', 40);
