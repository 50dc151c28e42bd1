"""The demo report service against the test cluster: what each printDoc call
renders, read back from the PDF with pdftotext.

Usage: report_service_test.py SERVICE TESTDB_BASE
(the cluster of this ctest run is in TESTDB_BASE/run-<ctest's process id>, as
tests/support/testdb-run starts it)
Ends with a line "N passed, N failed".
"""
import base64
import os
import re
import subprocess
import sys
import urllib.error
import urllib.request
from contextlib import closing
from xml.sax.saxutils import escape

import psycopg2

service, base = sys.argv[1], sys.argv[2]
env_file = os.path.join(base, "run-%d" % os.getppid(), "env")
env = dict(os.environ)
for line in open(env_file):
    m = re.match(r"export (\w+)=(.*)", line.strip())
    if m:
        env[m.group(1)] = m.group(2).strip("'")

proc = subprocess.Popen(["/usr/bin/python3", service, "0"], env=env, stderr=subprocess.PIPE, text=True)
port = int(re.search(r"127\.0\.0\.1:(\d+)/", proc.stderr.readline()).group(1))


def data_doc(tip, nr):
    """The document's date, as the client sends it; a date of its own for a document that is missing."""
    with closing(psycopg2.connect(host=env["BREVANT_SUPPLIER_HOST"], port=env["BREVANT_SUPPLIER_PORT"], dbname="zul1",
                                  user="zul", password=env["BREVANT_DB_PASSWORD"])) as c, c.cursor() as cursor:
        cursor.execute("select data_doc from doc where tip_doc = %s and nr_doc = %s", (tip, nr))
        row = cursor.fetchone()
    return row[0].isoformat() if row else "2000-01-01"


def print_doc(report, tip, nr, user="B2B", database="zul1"):
    """The service's answer: (HTTP status, text of the PDF or the fault)."""
    body = ('<?xml version="1.0" encoding="UTF-8"?><S:Envelope xmlns:S="http://schemas.xmlsoap.org/soap/envelope/">'
            '<S:Body><ns:printDoc xmlns:ns="http://zulWebReport/"><accessPoint><dataBase>%s</dataBase>'
            '<fileType>pdf</fileType><password>k7w405</password><reportName>%s</reportName><user>%s</user>'
            '</accessPoint><paramsCall><dataDoc>%sT12:00:00.000Z</dataDoc><marcheazaListare>false</marcheazaListare>'
            '<nrDoc>%s</nrDoc><tipDoc>%s</tipDoc></paramsCall></ns:printDoc></S:Body></S:Envelope>'
            % (escape(database), escape(report), escape(user), data_doc(tip, nr), escape(nr), escape(tip)))
    request = urllib.request.Request("http://127.0.0.1:%d/JavaReportService/ZulWebReportService?WSDL" % port,
                                     data=body.encode(), headers={"Content-Type": "text/xml; charset=utf-8"})
    try:
        with urllib.request.urlopen(request, timeout=60) as reply:
            status, text = reply.status, reply.read().decode()
    except urllib.error.HTTPError as error:
        return error.code, error.read().decode()
    pdf = base64.b64decode(re.search(r"<return>(.*)</return>", text, re.S).group(1))
    return status, subprocess.run(["pdftotext", "-layout", "-", "-"], input=pdf, capture_output=True,
                                  check=True).stdout.decode()


# (what, database, report name, document, expected status, patterns that must match in this order)
cases = [
    ("invoice with its lines and totals", "zul1", "FacturaB2B", ("FactCI", "F1002"), 200,
     ["Alfa Distribuție SRL", "FACTURA", "F1002", "Client Unu SRL", "RO100",
      "Ciment Portland CEM II/A-LL 42,5R", r"sac\s+10\s+32,50\s+325,00\s+19%\s+61,75",
      r"Țeavă PPR 20 mm x 4 m\s+buc\s+25\s+12,34\s+308,50\s+19%\s+58,62",
      r"Total fara TVA\s+633,50 LEI", r"Total TVA\s+120,37 LEI", r"Total de plata\s+753,87 LEI"]),
    ("invoice in euro", "zul1", "FacturaB2B", ("FactCI", "F1001"), 200,
     ["Moneda: EUR", r"Curs: 4,7500", r"Total de plata\s+199,92 EUR"]),
    ("invoice with an article gone from the master", "zul1", "FacturaB2B", ("FactCI", "F1003"), 200,
     ["FACTURA", r"Articol retras din nomenclator\s+-\s+3\s+20,00\s+60,00\s+-\s+0,00", "Total de plata"]),
    ("receipt with its amount", "zul1", "ChitantaB2B", ("Ch_INC", "C0501"), 200,
     ["CHITANTA", "C0501", r"Am primit de la Client Unu SRL, CIF RO100, suma de 753,87 LEI"]),
    ("report without a layout", "zul1", "AvizFaraDecizie", ("AVZ_C", "AV081"), 200,
     ["Raport fara sablon demonstrativ", "AVZ_CM", "AVZ_C AV081"]),
    ("document that does not exist", "zul1", "FacturaB2B", ("FactCI", "F9999"), 200, ["Document inexistent", "F9999"]),
    ("database that does not exist", "zul9", "FacturaB2B", ("FactCI", "F1002"), 500, ["<faultstring>Baza de date zul9"]),
]

passed = failed = 0
try:
    for what, database, report, (tip, nr), want_status, patterns in cases:
        status, text = print_doc(report, tip, nr, database=database)
        at, problems = 0, []
        if status != want_status:
            problems.append("status %d, not %d" % (status, want_status))
        for pattern in patterns:
            m = re.compile(pattern).search(text, at)
            if not m:
                problems.append("missing (in order): " + pattern)
                break
            at = m.end()
        if problems:
            failed += 1
            print("FAIL %s: %s\n%s" % (what, "; ".join(problems), text))
        else:
            passed += 1
            print("ok   " + what)
finally:
    proc.kill()
    proc.wait()
print("%d passed, %d failed" % (passed, failed))
sys.exit(1 if failed else 0)
