-- Test data of supplier database zul2 ("Beta Construct"): serves both client
-- firms under its own partner codes, has its report service on https and a
-- mail server that requires TLS, and a handful of articles.
--
-- Partners: P-RO100 (RO100; credit limit 15000, 45 days admitted),
--           Șantier Doi (RO200; no credit terms).
-- Orders: 0000000001 P-RO100 open with 1 position;
--         0000000002 Șantier Doi open with 1 position.
-- Documents: FactCI B-0001 of P-RO100 at d-20 (500 open, due d+10),
--            Ch_INC B-0002 of Șantier Doi at d-3.
-- Operators: B2B, and the MAIL_ ones of the mail tests.

set client_encoding = 'UTF8';

insert into partener (partener, cod_cci, denumire, limita_creditare_la_client, nr_zile_intirz_admise) values
    ('P-RO100',     'RO100', 'Client Unu SRL',        15000, 45),
    ('Șantier Doi', 'RO200', 'Client Doi Șantier SA', null,  null);

insert into eu (denumire, cod_fiscal, jas_ip) values
    ('Beta Construct SRL', 'RO2002', 'rapoarte.beta.local:8443');

insert into emitent (emitent, operator_parola, em_email_adr,
                     em_outgoing_email_server, em_outgoing_email_port,
                     em_outgoing_email_secure, em_outgoing_email_user,
                     em_outgoing_email_psw) values
    ('B2B', 'k7w405', 'b2b@beta-construct.ro', '127.0.0.1', 2587, true, 'b2b@beta-construct.ro', null);

-- Operators of the mail tests, which act as them: one per incomplete
-- configuration, and MAIL_TEST whose settings each test sets as it needs.
insert into emitent (emitent, operator_parola, em_email_adr,
                     em_outgoing_email_server, em_outgoing_email_port,
                     em_outgoing_email_secure, em_outgoing_email_user,
                     em_outgoing_email_psw) values
    ('MAIL_FARA_SERVER', 'mail-1', 'ofertare@beta-construct.ro', null,        2525, false, 'b2b', 'p'),
    ('MAIL_FARA_PORT',   'mail-2', 'ofertare@beta-construct.ro', '127.0.0.1', null, true,  'b2b', 'p'),
    ('MAIL_FARA_USER',   'mail-3', 'ofertare@beta-construct.ro', '127.0.0.1', 2525, false, null,  'p'),
    ('MAIL_TEST',        'mail-4', 'ofertare@beta-construct.ro', '127.0.0.1', 2525, false, 'b2b', 'p');

insert into articol (articol, um, pret_vanz_lei, proc_tva, cod_bare, da_nu_stocabil, da_nu_listare_catalog) values
    ('Bloc ceramic 25x30x24',          'buc', 6.2,   19, '5942000000019', true,  false),
    ('Mortar zidărie M10 40 kg',       'sac', 21.5,  19, '5942000000026', true,  false),
    ('Plasă sudată 100x100x4 mm',      'buc', 88,    19, '5942000000033', true,  false),
    ('Cărămidă plină 240x115x63',      'buc', 1.35,  19, null,            true,  false),
    ('Montaj schelă',                  'ora', 120,   19, null,            false, true);

insert into stoc (articol, cant) values
    ('Bloc ceramic 25x30x24',     2400),
    ('Mortar zidărie M10 40 kg',  310),
    ('Plasă sudată 100x100x4 mm', 45);

insert into b2b_c (partener, data_livrare_cmd, obs, user_email_adr, canal_vanzare) values
    ('P-RO100',     current_date + 2, 'Paleți la poarta 2', 'ana.pop@client-unu.ro',     'Brevant'),
    ('Șantier Doi', current_date + 5, null,                 'ștefan.țuțu@client-doi.ro', 'Brevant');

insert into b2b_c_poz (id_tranz, articol, cant) values
    ('0000000001', 'Bloc ceramic 25x30x24',    200),
    ('0000000002', 'Mortar zidărie M10 40 kg', 12);

insert into doc (data_doc, tip_doc, nr_doc, partener, val_mon, moneda, curs,
                 data_scadenta, rest_mon, urm_incasare, listare_permisa) values
    (current_date - 20, 'FactCI', 'B-0001', 'P-RO100',     500,   'LEI', 1, current_date + 10, 500, true, true),
    (current_date - 3,  'Ch_INC', 'B-0002', 'Șantier Doi', 258.3, 'LEI', 1, null,              0,   true, true);

insert into doc_poz (data_doc, tip_doc, nr_doc, articol, cant, pret) values
    (current_date - 20, 'FactCI', 'B-0001', 'Bloc ceramic 25x30x24', 67.77, 6.2);

insert into raport_tipizate (tipizat, r_java_service, discontinued) values
    ('FactCIM', 'FacturaBeta',  false),
    ('Ch_INCM', 'ChitantaBeta', false);
