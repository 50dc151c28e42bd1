-- Test data of supplier database zul1 ("Alfa Distribuție").
-- Dates are relative to the day of loading (d = current_date), so that
-- "last six months", "within term" and "past term" stay true whenever the
-- data is loaded.
--
-- Partners: CLIENT UNU (RO100; credit limit 15000.5, 30 days admitted),
--           CLIENT DOI (RO200; no credit terms).
-- Orders (b2b_c, id_tranz from the sequence, in this order):
--   0000000001 CLIENT UNU, finalised and taken over (one cmd_furnizor row)
--   0000000002 CLIENT UNU, open, 3 positions, one of an article missing from
--              articol; total with VAT 753.865
--   0000000003 CLIENT UNU, open, no positions
--   0000000004 CLIENT DOI, open, 1 position
-- Documents of CLIENT UNU (tip_doc nr_doc at d+N, listare_permisa):
--   FactCI F0999 d-330 true  (open 999 lei but urm_incasare false)
--   FactCI F1001 d-200 true  (EUR 200 at 4.75; 100 EUR open, due d-170)
--   FactCI F1002 d-90  true  (paid by Ch_INC C0501)
--   FactCI F1003 d-30  false (300.25 open, due d-15: past term)
--   FactCI F1004 d-10  null  (1200 open, due d+20: within term)
--   FactCI F1005 d     true  (59.5 open, due d: within term, 0 days)
--   Ch_INC C0501 d-85, Ch_PL CP011 d-120, OP_INC OP201 d-60 (advance 500),
--   OP_PL OP301 d-150, CardINC CRD41 d-45, CardPL CRD51 d-300,
--   BO_INC BO061 d-20, BO_PL BO071 d-250 (cancelled),
--   AVZ_C AV081 d-15 true, Cmd_C CMD91 d-12 null (types outside the
--   documents-in-period list).
-- Documents of CLIENT DOI: FactCI F2001 d-5 true (100 open, due d+5).
-- Open amounts of CLIENT UNU followed for collection: within term 1259.5,
-- past term 775.25, unallocated advances 500.
-- Articles bought by CLIENT UNU in the last six months (by name): Ciment,
-- O'Brien, Transport (service, no stock), Șurub (no stock), Țeavă.
-- Articles: exactly 100000; 7 named below, the rest generated.

set client_encoding = 'UTF8';

insert into partener (partener, cod_cci, denumire, limita_creditare_la_client, nr_zile_intirz_admise) values
    ('CLIENT UNU', 'RO100', 'Client Unu SRL',        15000.5, 30),
    ('CLIENT DOI', 'RO200', 'Client Doi Șantier SA', null,    null);

insert into eu (denumire, cod_fiscal, jas_ip) values
    ('Alfa Distribuție SRL', 'RO1001', '127.0.0.1:8080');

insert into emitent (emitent, operator_parola, em_email_adr,
                     em_outgoing_email_server, em_outgoing_email_port,
                     em_outgoing_email_secure, em_outgoing_email_user,
                     em_outgoing_email_psw) values
    ('B2B',   'k7w405', 'b2b@alfa-distributie.ro', '127.0.0.1', 2525, false, 'b2b', 'mail-pw'),
    ('ADMIN', 'admin1', 'admin@alfa-distributie.ro', null, null, false, null, null);

-- Named articles, the ones orders and documents use.
insert into articol (articol, um, pret_vanz_lei, proc_tva, cod_bare, da_nu_stocabil, da_nu_listare_catalog) values
    ('Ciment Portland CEM II/A-LL 42,5R 40 kg', 'sac', 32.5,   19, '5940000000017', true,  false),
    ('Adeziv gresie flexibil C2TE 25 kg',       'sac', 45.9,   19, '5940000000024', true,  false),
    ('Țeavă PPR 20 mm x 4 m',                   'buc', 12.34,  19, '5940000000031', true,  false),
    ('Șurub autoforant 4,2x13 zincat (100 buc)', 'set', 15,    19, null,            true,  false),
    ('Transport marfă pe șantier',              'km',  4.5,    19, null,            false, true),
    ('O''Brien adeziv de montaj 310 ml',        'buc', 27.8,   19, '5940000000048', true,  false),
    ('Vopsea lavabilă albă interior 15 l',      'buc', 189.99, 9,  '5940000000055', true,  false);

insert into stoc (articol, cant) values
    ('Ciment Portland CEM II/A-LL 42,5R 40 kg', 120),
    ('Adeziv gresie flexibil C2TE 25 kg',       80),
    ('Țeavă PPR 20 mm x 4 m',                   500),
    ('O''Brien adeziv de montaj 310 ml',        36),
    ('Vopsea lavabilă albă interior 15 l',      12.5);

-- The bulk of the master: 99993 generated articles, so the table holds
-- 100000. Every 100th is a service (every 500th of those not listed in the
-- catalogue); other articles ending in 0 have no stock row.
insert into articol (articol, um, pret_vanz_lei, proc_tva, cod_bare, da_nu_stocabil, da_nu_listare_catalog)
select case when g.i % 100 = 0
            then (array['Montaj', 'Transport', 'Debitare la dimensiune', 'Consultanță tehnică',
                        'Închiriere schelă', 'Vopsire în câmp electrostatic', 'Îndoire tablă',
                        'Livrare expresă'])[(g.i / 100) % 8 + 1]
                 || ' serviciu cod ' || lpad(g.i::text, 5, '0')
            else n.noun || ' ' || d.descr || ' ' || s.size || ' cod ' || lpad(g.i::text, 5, '0')
       end,
       case when g.i % 100 = 0 then 'ora' else n.um end,
       round(((g.i * 7919) % 100000) / 100.0 + 0.5, 2)::double precision,
       case when g.i % 7 = 0 then 9 else 19 end,
       case when g.i % 20 = 7 then null else '594' || lpad(g.i::text, 10, '0') end,
       g.i % 100 <> 0,
       g.i % 100 = 0 and g.i % 500 <> 0
  from generate_series(1, 99993) as g(i)
  cross join lateral (
        select (array['Șurub autoforant', 'Diblu nylon', 'Abraziv disc debitare', 'Țeavă PPR',
                      'Cablu electric CYY-F', 'ABS țeavă canalizare', 'Garnitură cauciuc',
                      'Robinet sferic', 'Vopsea lavabilă', 'abțibild avertizare', 'Mâner ușă',
                      'Balama', 'Sârmă zincată', 'Oțel beton PC52', 'Placă gips-carton',
                      'Profil CW', 'Adeziv placări', 'Silicon sanitar', 'Spumă poliuretanică',
                      'Bandă izolatoare', 'Întrerupător', 'Priză dublă', 'Bec LED',
                      'Furtun grădină', 'Cot PVC', 'Mufă PPR', 'Ștuț alamă', 'Lanț galvanizat',
                      'Cui construcții', 'Piuliță hexagonală', 'Șaibă plată', 'Tablă cutată',
                      'Polistiren expandat', 'Vată minerală', 'Grund acrilic', 'Chit de rosturi',
                      'Pensulă', 'Trafalet', 'Mănuși de protecție', 'Cheie fixă'])[g.i % 40 + 1] as noun,
               (array['buc', 'buc', 'buc', 'm', 'm', 'm', 'buc', 'buc', 'l', 'buc', 'buc',
                      'buc', 'kg', 'kg', 'mp', 'm', 'kg', 'buc', 'buc', 'rola', 'buc', 'buc',
                      'buc', 'm', 'buc', 'buc', 'buc', 'm', 'kg', 'buc', 'buc', 'mp', 'mp',
                      'mp', 'l', 'kg', 'buc', 'buc', 'per', 'buc'])[g.i % 40 + 1] as um
  ) as n
  cross join lateral (
        select (array['zincat', 'inox A2', 'galvanizat', 'alb mat', 'negru', 'pentru exterior',
                      'cu garnitură', 'clasa 8.8', 'ignifug', 'flexibil', 'profesional',
                      'economic', 'gri', 'roșu', 'anticorosiv', 'premium', 'cu filet',
                      'de interior', 'rezistent UV', 'ușor'])[(g.i / 40) % 20 + 1] as descr
  ) as d
  cross join lateral (
        select (array['4x40', '6x60', '8 mm', '10 mm', '16 mm', '20 mm', '25 mm', '32 mm',
                      '1/2 țol', '3/4 țol', '1,5 mp', '2,5 l', '5 kg', '10 m', '25 kg',
                      'M12'])[(g.i / 800) % 16 + 1] as size
  ) as s;

-- Stock for the generated articles whose number does not end in 0. The
-- foreign key is checked once for the whole batch instead of row by row.
alter table stoc drop constraint stoc_articol_fk;
insert into stoc (articol, cant)
select articol, ((right(articol, 5)::integer * 37) % 997 + 1)::double precision
  from articol
 where articol like '% cod _____'
   and right(articol, 1) <> '0';
alter table stoc add constraint stoc_articol_fk foreign key (articol) references articol (articol)
    on update cascade on delete cascade;

-- Orders.
insert into b2b_c (partener, data_livrare_cmd, obs, data_finalizare, data_preluare_furnizor, user_email_adr, canal_vanzare) values
    ('CLIENT UNU', current_date - 40, 'Livrare la depozitul din Cluj',
        (current_date - 41) + time '09:15', (current_date - 41) + time '09:16',
        'ana.pop@client-unu.ro', 'Brevant'),
    ('CLIENT UNU', current_date + 7, 'Urgent, sunați înainte de livrare', null, null,
        'ana.pop@client-unu.ro', 'Brevant'),
    ('CLIENT UNU', null, null, null, null, 'gol@client-unu.ro', 'Brevant'),
    ('CLIENT DOI', current_date + 3, 'Șantier Dorobanți', null, null,
        'ștefan.țuțu@client-doi.ro', 'Brevant');

insert into b2b_c_poz (id_tranz, articol, cant) values
    ('0000000001', 'Adeziv gresie flexibil C2TE 25 kg',       5),
    ('0000000001', 'Vopsea lavabilă albă interior 15 l',      2),
    ('0000000002', 'Ciment Portland CEM II/A-LL 42,5R 40 kg', 10),
    ('0000000002', 'Țeavă PPR 20 mm x 4 m',                   25),
    ('0000000002', 'Articol retras din nomenclator',          2),
    ('0000000004', 'Vopsea lavabilă albă interior 15 l',      3);

insert into cmd_furnizor (id_tranz, partener, emitent, data_cmd, nr_pozitii) values
    ('0000000001', 'CLIENT UNU', 'B2B', (current_date - 41) + time '09:16', 2);

-- Documents.
insert into doc (data_doc, tip_doc, nr_doc, partener, val_mon, moneda, curs, data_anulare,
                 data_scadenta, rest_mon, val_mon_avans, urm_incasare, listare_permisa) values
    (current_date - 330, 'FactCI',  'F0999', 'CLIENT UNU', 999,    'LEI', 1,    null, current_date - 300, 999,    0,   false, true),
    (current_date - 200, 'FactCI',  'F1001', 'CLIENT UNU', 200,    'EUR', 4.75, null, current_date - 170, 100,    0,   true,  true),
    (current_date - 90,  'FactCI',  'F1002', 'CLIENT UNU', 753.87, 'LEI', 1,    null, current_date - 60,  0,      0,   true,  true),
    (current_date - 30,  'FactCI',  'F1003', 'CLIENT UNU', 300.25, 'LEI', 1,    null, current_date - 15,  300.25, 0,   true,  false),
    (current_date - 10,  'FactCI',  'F1004', 'CLIENT UNU', 1200,   'LEI', 1,    null, current_date + 20,  1200,   0,   true,  null),
    (current_date,       'FactCI',  'F1005', 'CLIENT UNU', 59.5,   'LEI', 1,    null, current_date,       59.5,   0,   true,  true),
    (current_date - 85,  'Ch_INC',  'C0501', 'CLIENT UNU', 753.87, 'LEI', 1,    null, null,               0,      0,   true,  true),
    (current_date - 120, 'Ch_PL',   'CP011', 'CLIENT UNU', 150,    'LEI', 1,    null, null,               0,      0,   true,  true),
    (current_date - 60,  'OP_INC',  'OP201', 'CLIENT UNU', 500,    'LEI', 1,    null, null,               0,      500, true,  true),
    (current_date - 150, 'OP_PL',   'OP301', 'CLIENT UNU', 80,     'LEI', 1,    null, null,               0,      0,   true,  true),
    (current_date - 45,  'CardINC', 'CRD41', 'CLIENT UNU', 120,    'LEI', 1,    null, null,               0,      0,   true,  true),
    (current_date - 300, 'CardPL',  'CRD51', 'CLIENT UNU', 60,     'LEI', 1,    null, null,               0,      0,   true,  true),
    (current_date - 20,  'BO_INC',  'BO061', 'CLIENT UNU', 1000,   'LEI', 1,    null, null,               0,      0,   true,  true),
    (current_date - 250, 'BO_PL',   'BO071', 'CLIENT UNU', 400,    'LEI', 1,
        (current_date - 249) + time '10:30', null, 0, 0, true, true),
    (current_date - 15,  'AVZ_C',   'AV081', 'CLIENT UNU', 320,    'LEI', 1,    null, null,               0,      0,   true,  true),
    (current_date - 12,  'Cmd_C',   'CMD91', 'CLIENT UNU', 410,    'LEI', 1,    null, null,               0,      0,   true,  null),
    (current_date - 5,   'FactCI',  'F2001', 'CLIENT DOI', 100,    'LEI', 1,    null, current_date + 5,   100,    0,   true,  true);

insert into doc_poz (data_doc, tip_doc, nr_doc, articol, cant, pret) values
    (current_date - 330, 'FactCI', 'F0999', 'Vopsea lavabilă albă interior 15 l',       5,   183.3),
    (current_date - 200, 'FactCI', 'F1001', 'Adeziv gresie flexibil C2TE 25 kg',        20,  8.4),
    (current_date - 90,  'FactCI', 'F1002', 'Ciment Portland CEM II/A-LL 42,5R 40 kg',  10,  32.5),
    (current_date - 90,  'FactCI', 'F1002', 'Țeavă PPR 20 mm x 4 m',                    25,  12.34),
    (current_date - 30,  'FactCI', 'F1003', 'Ciment Portland CEM II/A-LL 42,5R 40 kg',  4,   32.5),
    (current_date - 30,  'FactCI', 'F1003', 'Șurub autoforant 4,2x13 zincat (100 buc)', 10,  12.25),
    (current_date - 10,  'FactCI', 'F1004', 'Transport marfă pe șantier',               224, 4.5),
    (current_date,       'FactCI', 'F1005', 'O''Brien adeziv de montaj 310 ml',         2,   25),
    (current_date - 15,  'AVZ_C',  'AV081', 'Adeziv gresie flexibil C2TE 25 kg',        6,   45.9),
    (current_date - 5,   'FactCI', 'F2001', 'Vopsea lavabilă albă interior 15 l',       1,   91.74);

insert into raport_tipizate (tipizat, r_java_service, discontinued) values
    ('FactCIM', 'FacturaB2B',       false),
    ('Ch_INCM', 'ChitantaB2B',      false),
    ('Ch_INCM', 'ChitantaVeche',    true),
    ('AVZ_CM',  'AvizFaraDecizie',  null);

-- Article search. The stock list is read whole, so it must be as big as the
-- master: every article without a stock row gets one (services included), and
-- view_stoc_curent_b2b_det returns 100000 rows. What the six-month list
-- shows without stock is now an article withdrawn from the master (no
-- articol row at all), still on a recent invoice of CLIENT UNU.
-- CLIENT TREI has only an invoice older than six months.
alter table stoc drop constraint stoc_articol_fk;
insert into stoc (articol, cant)
select a.articol, (length(a.articol) % 50 + 1)::double precision
  from articol a
 where not exists (select 1 from stoc s where s.articol = a.articol);
alter table stoc add constraint stoc_articol_fk foreign key (articol) references articol (articol)
    on update cascade on delete cascade;

insert into doc_poz (data_doc, tip_doc, nr_doc, articol, cant, pret) values
    (current_date - 30, 'FactCI', 'F1003', 'Articol retras din nomenclator', 3, 20);

insert into partener (partener, cod_cci, denumire, limita_creditare_la_client, nr_zile_intirz_admise) values
    ('CLIENT TREI', 'RO300', 'Client Trei SRL', null, null);
insert into doc (data_doc, tip_doc, nr_doc, partener, val_mon, moneda, curs, data_anulare,
                 data_scadenta, rest_mon, val_mon_avans, urm_incasare, listare_permisa) values
    (current_date - 200, 'FactCI', 'F3001', 'CLIENT TREI', 45.9, 'LEI', 1, null, current_date - 170, 0, 0, true, true);
insert into doc_poz (data_doc, tip_doc, nr_doc, articol, cant, pret) values
    (current_date - 200, 'FactCI', 'F3001', 'Adeziv gresie flexibil C2TE 25 kg', 1, 45.9);

-- One stock article whose name holds the filter's wildcard and escape
-- characters, renamed from a generated one so the master keeps 100000 rows.
update articol set articol = 'Aditiv 100% beton_rapid *X* \ 5 l'
 where articol = (select articol from articol where articol like '% cod 99991');
