// Many desktops on one supplier database: a load generator that plays N
// desktops, each with the program's own session module and order module
// (its own connections, the idle keep of 5 s, the orders' finalisation in
// its transaction) and the statements of the login dialog and the screens,
// with a think time between actions. Run through bench/run:
//
//   BENCH=fleet_bench bench/run --desktops=1000 --think=20 --minutes=3 --via=pooler
//   BENCH=fleet_bench bench/run --desktops=60,120,180 --think=20 --minutes=1
//
// A plain program, not Google Benchmark: a load run is one long measurement
// of many concurrent actions, not a loop of one timed piece of work. What
// it is measured against comes from the same run: the Search of one desktop
// alone, timed before the load starts.
//
// Desktops are not threads: a few workers take the desktops whose action (or
// idle close) is due from one schedule, so a thousand fit on two cores. A
// desktop drops its rows after each action so that a thousand fit in memory;
// what one desktop holds with its rows kept is reported apart.

#include "data/connection.h"
#include "data/errors.h"
#include "data/query.h"
#include "desktop/config.h"
#include "desktop/desktop.h"
#include "account/u_wDocumenteInPerioada.h"
#include "account/u_wRestDePlata.h"
#include "orders/u_dmB2B.h"
#include "orders/u_mArticolCautaB2B.h"
#include "session/u_dmCon.h"
#include "session/u_mLoginB2B.h"

#include "support.h"

#include <QCoreApplication>
#include <QDate>

#include <libpq-fe.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <queue>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench::Clock;
using brevant::data::FieldType;
using brevant::data::Query;

// ---- options ----------------------------------------------------------------

struct Options {
    std::vector<int> desktops{100}; // one phase per count, in this order
    double thinkSeconds = 20;       // mean, exponentially distributed
    double minutes = 2;             // per phase
    int workers = 32;
    int searchEvery = 20; // one action in this many is the stock Search
    int baselineSearches = 7;
    bool viaPooler = false;
};

Options parseOptions(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&a](const char *key) -> const char * {
            const size_t n = std::strlen(key);
            return a.compare(0, n, key) == 0 ? a.c_str() + n : nullptr;
        };
        if (const char *v = value("--desktops=")) {
            o.desktops.clear();
            for (const char *p = v; *p;) {
                char *end = nullptr;
                o.desktops.push_back(int(std::strtol(p, &end, 10)));
                p = *end == ',' ? end + 1 : end;
                if (end == p && *p)
                    bench::fail("--desktops takes counts separated by commas");
            }
        } else if (const char *v = value("--think=")) {
            o.thinkSeconds = std::atof(v);
        } else if (const char *v = value("--minutes=")) {
            o.minutes = std::atof(v);
        } else if (const char *v = value("--workers=")) {
            o.workers = std::atoi(v);
        } else if (const char *v = value("--search-every=")) {
            o.searchEvery = std::atoi(v);
        } else if (const char *v = value("--baseline=")) {
            o.baselineSearches = std::atoi(v);
        } else if (const char *v = value("--via=")) {
            if (std::strcmp(v, "pooler") != 0 && std::strcmp(v, "direct") != 0)
                bench::fail("--via is pooler or direct");
            o.viaPooler = std::strcmp(v, "pooler") == 0;
        } else {
            bench::fail("unknown argument " + a
                        + " (--desktops=N[,N...] --think=S --minutes=M --workers=W --search-every=K --baseline=K "
                          "--via=pooler|direct)");
        }
    }
    // Bounded: a run always ends by itself.
    if (o.desktops.empty() || *std::min_element(o.desktops.begin(), o.desktops.end()) < 1
        || *std::max_element(o.desktops.begin(), o.desktops.end()) > 5000 || o.thinkSeconds <= 0 || o.minutes <= 0
        || o.minutes > 30 || o.workers < 1 || o.workers > 256 || o.searchEvery < 1 || o.baselineSearches < 1)
        bench::fail("options out of range (1..5000 desktops, up to 30 minutes a phase, 1..256 workers)");
    const bool pooled = std::getenv("BREVANT_TESTDB_POOL_MODE") != nullptr;
    if (pooled != o.viaPooler)
        bench::fail(o.viaPooler ? "--via=pooler needs bench/run to start the pooler (pass it to bench/run)"
                                : "the cluster has a pooler: pass --via=pooler");
    return o;
}

// ---- the seeded fleet -------------------------------------------------------

constexpr int kFirms = 200;
constexpr int kDocsPerFirm = 100;
constexpr int kLinesPerOrder = 5;
const char *const kFleetPartners = "FLOTA %";

std::string serverPort() { return bench::envOrFail("BREVANT_TESTDB_SERVER_PORT"); }

// Straight to the server, never through the pooler: seeding, the monitor and the check.
std::unique_ptr<bench::RawConn> serverConn(const char *database)
{
    brevant::data::ConnectionSettings s = bench::clusterSettings(database);
    s.port = std::stoi(serverPort());
    return std::make_unique<bench::RawConn>(s);
}

PGresult *execParams(PGconn *c, const char *sql, std::vector<std::string> params)
{
    std::vector<const char *> values;
    for (const std::string &p : params)
        values.push_back(p.c_str());
    PGresult *r = PQexecParams(c, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    const ExecStatusType status = PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const std::string message = PQresultErrorMessage(r);
        PQclear(r);
        bench::fail(std::string("fleet: ") + message);
    }
    return r;
}

void execOrFail(PGconn *c, const char *sql, std::vector<std::string> params = {})
{
    PQclear(execParams(c, sql, std::move(params)));
}

std::string userEmail(int i) { return bench::format("flota%04d@client-flota.ro", i + 1); }
std::string userPassword(int i) { return bench::format("Parola#%d", i + 1); }

// Firms with their users in the account database and their partner and
// documents at the supplier (zul1, which holds 100,000 articles in stock).
void seedFleet(int users)
{
    auto mob = serverConn("zul_mob");
    const std::string firms = std::to_string(kFirms), n = std::to_string(users);
    execOrFail(mob->c,
               "insert into b2b_clienti (cif_client, nume_client) "
               "select 'ROF' || lpad(i::text, 4, '0'), 'Firma flota ' || i from generate_series(1, $1::int) i",
               {firms});
    execOrFail(mob->c,
               "insert into furnizor_client (cif_client, nume_furnizor) "
               "select 'ROF' || lpad(i::text, 4, '0'), nume_firma from generate_series(1, $1::int) i, m_firma "
               " where db_name = 'zul1'",
               {firms});
    execOrFail(mob->c,
               "insert into u (email_adr, p, first_name, last_name) "
               "select 'flota' || lpad(i::text, 4, '0') || '@client-flota.ro', 'Parola#' || i, 'Utilizator', "
               "       'Flota ' || i from generate_series(1, $1::int) i",
               {n});
    execOrFail(mob->c,
               "insert into b2b_clienti_u (email_adr, cif_client) "
               "select 'flota' || lpad(i::text, 4, '0') || '@client-flota.ro', "
               "       'ROF' || lpad(((i - 1) % $2::int + 1)::text, 4, '0') from generate_series(1, $1::int) i",
               {n, firms});

    auto zul1 = serverConn("zul1");
    execOrFail(zul1->c,
               "insert into partener (partener, cod_cci, denumire) "
               "select 'FLOTA ' || lpad(i::text, 4, '0'), 'ROF' || lpad(i::text, 4, '0'), 'Firma flota ' || i "
               "  from generate_series(1, $1::int) i",
               {firms});
    // A year of documents of every type the screens list; one invoice in
    // three is still open, some past term.
    execOrFail(zul1->c,
               "insert into doc (data_doc, tip_doc, nr_doc, partener, val_mon, data_scadenta, rest_mon, "
               "                 val_mon_avans, urm_incasare, listare_permisa) "
               "select current_date - (j * 7 % 365), "
               "       (array['FactCI', 'Ch_INC', 'Ch_PL', 'OP_INC', 'OP_PL', 'CardINC', 'CardPL', 'BO_INC', "
               "              'BO_PL'])[j % 9 + 1], "
               "       'FL' || lpad(i::text, 4, '0') || '-' || lpad(j::text, 4, '0'), "
               "       'FLOTA ' || lpad(i::text, 4, '0'), 100 + j, current_date - (j * 7 % 365) + 30, "
               "       case when j % 9 = 0 and j % 3 = 0 then 50 + j else 0 end, "
               "       case when j % 9 = 3 and j % 2 = 0 then 20 else 0 end, true, true "
               "  from generate_series(1, $1::int) i, generate_series(1, $2::int) j",
               {firms, std::to_string(kDocsPerFirm)});
    execOrFail(zul1->c, "analyze partener, doc");
    execOrFail(mob->c, "analyze u, b2b_clienti, b2b_clienti_u, furnizor_client");
}

// Articles the desktops order, spread over the whole list.
std::vector<QString> orderableArticles()
{
    auto zul1 = serverConn("zul1");
    PGresult *r =
        execParams(zul1->c, "select articol from view_stoc_curent_b2b_det order by md5(articol) limit 5000", {});
    std::vector<QString> articles;
    for (int i = 0; i < PQntuples(r); ++i)
        articles.push_back(QString::fromUtf8(PQgetvalue(r, i, 0)));
    PQclear(r);
    if (articles.size() < 100)
        bench::fail("zul1 holds too few articles in stock");
    return articles;
}

// ---- what each desktop remembers for the check ------------------------------

struct Ledger {
    struct Order {
        std::multiset<std::pair<QString, double>> lines; // stored, as the desktop was told
        bool finalised = false;                          // the finalisation reported success
    };
    std::mutex m;
    std::map<QString, Order> orders;

    void order(const QString &id)
    {
        std::lock_guard lock(m);
        orders[id];
    }
    void line(const QString &id, const QString &article, double quantity)
    {
        std::lock_guard lock(m);
        orders[id].lines.emplace(article, quantity);
    }
    void finalised(const QString &id)
    {
        std::lock_guard lock(m);
        orders[id].finalised = true;
    }
};

// ---- one simulated desktop --------------------------------------------------

enum Action { Login, Search, NewOrder, Finalise, Documents, Remaining, kActions };
const char *const kActionNames[kActions] = {"login look-ups", "Search 100k", "new order, 5 lines",
                                            "finalise",       "documents",   "remaining to pay"};

void addFields(Query &q, std::initializer_list<std::tuple<const char *, FieldType, int>> fields)
{
    for (const auto &[name, type, size] : fields)
        q.addField(QString::fromLatin1(name), type, size);
}

// The statements of the login dialog, the article dialog's Search and the
// two statement screens, as those windows declare them: the windows
// themselves are widgets, which live only in the program's main thread.
struct Screens {
    explicit Screens(brevant::TdmCon &con)
        : user(QStringLiteral("dsB2BclientiUser"), con.conZulMob, QString::fromUtf8(brevant::TmLoginB2B::kUserSql)),
          suppliers(QStringLiteral("dsB2BfurnizorClient"), con.conZulMob,
                    QString::fromUtf8(brevant::TmLoginB2B::kSuppliersSql)),
          partner(QStringLiteral("dsPartener"), con.conZul, QString::fromUtf8(brevant::TmLoginB2B::kPartnerSql)),
          stock(QStringLiteral("dsArtStoc"), con.conZul, QString::fromUtf8(brevant::TmArticolCautaB2B::kStockSql)),
          documents(QStringLiteral("dsDocInPerioada"), con.conZul,
                    QString::fromUtf8(brevant::TwDocumenteInPerioada::kDocumentsSql)),
          remaining(QStringLiteral("dsRestPlataCurent"), con.conZul,
                    QString::fromUtf8(brevant::TwRestDePlata::kRemainingSql))
    {
        using F = FieldType;
        addFields(user, {{"email_adr", F::String, 51},
                         {"first_name", F::String, 0},
                         {"last_name", F::String, 0},
                         {"cif_client", F::String, 23},
                         {"nume_client", F::String, 200}});
        addFields(suppliers, {{"nume_furnizor", F::String, 200},
                              {"ip", F::String, 0},
                              {"port", F::Integer, 0},
                              {"db_name", F::String, 0}});
        addFields(partner, {{"partener", F::String, 100}});
        addFields(
            stock,
            {{"articol", F::String, 200}, {"cant", F::Float, 0}, {"um", F::String, 5}, {"cod_bare", F::String, 20}});
        addFields(documents, {{"data_doc", F::Date, 0},
                              {"tip_doc", F::String, 7},
                              {"nr_doc", F::String, 15},
                              {"partener", F::String, 100},
                              {"val_mon", F::Float, 0},
                              {"moneda", F::String, 3},
                              {"data_anulare", F::DateTime, 0}});
        addFields(remaining, {{"data_doc", F::Date, 0},
                              {"tip_doc", F::String, 7},
                              {"nr_doc", F::String, 15},
                              {"partener", F::String, 100},
                              {"moneda", F::String, 3},
                              {"curs", F::Float, 0},
                              {"val_mon", F::Float, 0},
                              {"val_mon_avans", F::Float, 0},
                              {"rest_mon_com", F::Float, 0},
                              {"data_scadenta", F::Date, 0},
                              {"zile_intirziere", F::Integer, 0},
                              {"rest_mon_com_lei", F::Float, 0},
                              {"val_mon_avans_lei", F::Float, 0},
                              {"sum_rest_mon_com_lei_in_termen", F::Float, 0},
                              {"sum_rest_mon_com_lei_termen_depasit", F::Float, 0},
                              {"sum_val_mon_avans_lei", F::Float, 0}});
    }

    Query user, suppliers, partner, stock, documents, remaining;
};

brevant::desktop::Config fleetConfig()
{
    brevant::desktop::Config c;
    c.centralHost = c.supplierHost = QString::fromStdString(bench::envOrFail("BREVANT_CENTRAL_HOST"));
    c.centralPort = c.supplierPort = std::stoi(bench::envOrFail("BREVANT_CENTRAL_PORT"));
    c.dbPassword = QString::fromStdString(bench::envOrFail("BREVANT_DB_PASSWORD"));
    return c;
}

class Desktop {
public:
    Desktop(int user, const brevant::desktop::Config &config, const std::vector<QString> &articles, Ledger &ledger)
        : user_(user), con_(config), b2b_(con_), screens_(con_), articles_(articles), ledger_(ledger),
          rng_(unsigned(user) * 7919u + 17u)
    {
    }

    // The next action: a login first (again after one failed), then the
    // Search one time in `searchEvery`, otherwise the others in turn, the
    // finalisation always after the order it finalises.
    Action next(int searchEvery)
    {
        if (!loggedIn_)
            return Login;
        if (std::uniform_int_distribution<int>(1, searchEvery)(rng_) == 1)
            return Search;
        if (!openOrder_.isEmpty())
            return Finalise;
        static constexpr Action turn[] = {Login, NewOrder, Documents, Remaining};
        return turn[turns_++ % 4];
    }

    void run(Action a, bool keepRows = false)
    {
        try {
            switch (a) {
            case Login: login(); break;
            case Search: search(); break;
            case NewOrder: newOrder(); break;
            case Finalise: finalise(); break;
            case Documents: documents(); break;
            case Remaining: remaining(); break;
            case kActions: break;
            }
        } catch (...) {
            dropRows();
            throw;
        }
        if (!keepRows)
            dropRows();
    }

    // The close that the idle timer makes on the real desktop.
    void closeIdle()
    {
        con_.conZul.closeIfIdle();
        con_.conZulMob.closeIfIdle();
    }

    std::mutex busy; // an action or an idle close, never both at once
    bool failedBefore = false;
    bool recovered = false;

private:
    void login()
    {
        // The login dialog: the user, his firm's suppliers, the supplier
        // chosen, the firm's partner there and the supplier's own record.
        screens_.user.setParam(QStringLiteral("pEmailAdr"), QString::fromStdString(userEmail(user_)));
        screens_.user.setParam(QStringLiteral("pPass"), QString::fromStdString(userPassword(user_)));
        screens_.user.run();
        if (screens_.user.isEmpty())
            throw brevant::Error(QStringLiteral("Login esuat"));
        screens_.suppliers.setParam(QStringLiteral("pCifClient"),
                                    screens_.user.field(QStringLiteral("cif_client")).value());
        screens_.suppliers.run();
        if (screens_.suppliers.isEmpty())
            throw brevant::Error(QStringLiteral("Firma nu are furnizori"));
        // A retarget closes the supplier session: done once, as the program does at its login.
        if (!loggedIn_)
            con_.retargetSupplier(screens_.suppliers.field(QStringLiteral("ip")).asString(),
                                  int(screens_.suppliers.field(QStringLiteral("port")).value().toInt()),
                                  screens_.suppliers.field(QStringLiteral("db_name")).asString());
        con_.glB2B_cifClient = screens_.user.field(QStringLiteral("cif_client")).asString();
        con_.glB2B_userEmailAdr = screens_.user.field(QStringLiteral("email_adr")).asString();
        screens_.partner.setParam(QStringLiteral("pCodCCI"), con_.glB2B_cifClient);
        screens_.partner.run();
        if (screens_.partner.isEmpty())
            throw brevant::Error(QStringLiteral("Firma nu are partener la furnizor"));
        con_.glB2B_client = screens_.partner.field(QStringLiteral("partener")).asString();
        con_.dsEu.run();
        con_.glJasIP = con_.dsEujas_ip.asString();
        loggedIn_ = true;
    }

    void search()
    {
        screens_.stock.run();
        if (screens_.stock.recordCount() < 100000)
            throw brevant::Error(QStringLiteral("Search: prea putine articole"));
    }

    // The orders screen open on the firm's orders, the desktop's open order current.
    void showOrders()
    {
        b2b_.dsCmdB2B.setParam(QStringLiteral("pPartener"), con_.glB2B_client);
        b2b_.dsCmdB2B.run();
        // Its positions follow the current order from here on.
        if (!b2b_.dsCmdPozB2B.isActive())
            b2b_.dsCmdPozB2B.run();
        if (openOrder_.isEmpty())
            return;
        const int column = b2b_.dsCmdB2Bid_tranz.index();
        for (int row = 0; row < b2b_.dsCmdB2B.recordCount(); ++row) {
            if (b2b_.dsCmdB2B.value(row, column).toString() == openOrder_) {
                b2b_.dsCmdB2B.moveTo(row);
                return;
            }
        }
        throw brevant::Error(QStringLiteral("Comanda deschisa nu mai apare in lista"));
    }

    // Lines the open order still lacks, as the user adds them.
    void addLines()
    {
        while (linesStored_ < kLinesPerOrder) {
            const QString &article =
                articles_[(size_t(user_) * 31 + size_t(ordersMade_) * 7 + size_t(linesStored_)) % articles_.size()];
            const double quantity = linesStored_ + 1;
            b2b_.dsCmdPozB2B.append();
            b2b_.dsCmdPozB2Barticol.setValue(article);
            b2b_.dsCmdPozB2Bcant.setValue(quantity);
            b2b_.dsCmdPozB2B.post();
            ledger_.line(openOrder_, article, quantity);
            ++linesStored_;
        }
    }

    void newOrder()
    {
        showOrders();
        b2b_.dsCmdB2B.insert();
        b2b_.dsCmdB2B.post();
        openOrder_ = b2b_.dsCmdB2Bid_tranz.asString();
        if (openOrder_.isEmpty())
            throw brevant::Error(QStringLiteral("Comanda noua fara id_tranz"));
        ledger_.order(openOrder_);
        ++ordersMade_;
        linesStored_ = 0;
        addLines();
    }

    void finalise()
    {
        showOrders();
        addLines();
        const QString id = openOrder_;
        try {
            b2b_.finalizeCurrentOrder(con_.glUser);
        } catch (const brevant::Error &e) {
            // Finalised already: an earlier attempt's answer was lost. The
            // check finds whether it was whole.
            if (e.message() == u"Comanda este deja finalizata!")
                openOrder_.clear();
            throw;
        }
        ledger_.finalised(id);
        openOrder_.clear();
    }

    void documents()
    {
        const QDate end = QDate::currentDate().addDays(-std::uniform_int_distribution<int>(0, 270)(rng_));
        screens_.documents.setParam(QStringLiteral("pPartener"), con_.glB2B_client);
        screens_.documents.setParam(QStringLiteral("pDataIncep"), end.addDays(-90));
        screens_.documents.setParam(QStringLiteral("pDataSf"), end);
        screens_.documents.run();
    }

    void remaining()
    {
        screens_.remaining.setParam(QStringLiteral("Partener"), con_.glB2B_client);
        screens_.remaining.run();
    }

    // The rows go after each action; a pending row the action left goes with them.
    void dropRows()
    {
        for (brevant::data::Dataset *d : std::initializer_list<brevant::data::Dataset *>{
                 &b2b_.dsCmdPozB2B, &b2b_.dsCmdB2B, &con_.dsEu, &screens_.user, &screens_.suppliers, &screens_.partner,
                 &screens_.stock, &screens_.documents, &screens_.remaining}) {
            try {
                if (d->hasUnsavedChanges())
                    d->cancel();
                d->close();
            } catch (const std::exception &) {
                // Closing drops rows; nothing of it can fail the next action.
            }
        }
    }

    int user_;
    brevant::TdmCon con_;
    brevant::TdmB2B b2b_;
    Screens screens_;
    const std::vector<QString> &articles_;
    Ledger &ledger_;
    std::mt19937 rng_;
    bool loggedIn_ = false;
    unsigned turns_ = 0;
    QString openOrder_;
    int ordersMade_ = 0;
    int linesStored_ = 0;
};

// ---- figures ----------------------------------------------------------------

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

struct Failure {
    long count = 0;
    std::vector<double> ms;
};

// What one worker saw; merged at the end, so that workers never wait on each other for it.
struct Tally {
    std::vector<double> ms[kActions];
    long failed[kActions] = {};
    std::map<std::string, Failure> failures; // by the message, digits as #
    std::vector<double> lagMs;               // from due to start: the generator keeping up

    void merge(Tally &&o)
    {
        for (int a = 0; a < kActions; ++a) {
            ms[a].insert(ms[a].end(), o.ms[a].begin(), o.ms[a].end());
            failed[a] += o.failed[a];
        }
        for (auto &[k, f] : o.failures) {
            failures[k].count += f.count;
            failures[k].ms.insert(failures[k].ms.end(), f.ms.begin(), f.ms.end());
        }
        lagMs.insert(lagMs.end(), o.lagMs.begin(), o.lagMs.end());
    }
};

std::string kindOf(const std::string &message)
{
    static const std::regex digits("[0-9]+");
    return std::regex_replace(message, digits, "#");
}

struct Memory {
    double inUse = 0; // bytes handed out by malloc, every arena
    double rss = 0;
};

Memory memoryNow()
{
    const struct mallinfo2 m = mallinfo2();
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return {double(m.uordblks + m.hblkhd), double(resident) * double(sysconf(_SC_PAGESIZE))};
}

// Server sessions of user zul as pg_stat_activity shows them, from a session
// of its own straight to the server, every 100 ms: those of the supplier
// database, and of every database (the central ones share this cluster
// here, while they have a server of their own in a firm).
class Monitor {
public:
    Monitor() : conn_(serverConn("postgres")), thread_([this] { loop(); }) {}
    ~Monitor()
    {
        stop_ = true;
        thread_.join();
    }
    int takePeak() { return peak_.exchange(0); }
    int takeSupplierPeak() { return supplierPeak_.exchange(0); }

private:
    void loop()
    {
        while (!stop_) {
            PGresult *r = execParams(conn_->c,
                                     "select count(*), count(*) filter (where datname = 'zul1') from pg_stat_activity "
                                     "where usename = 'zul' and backend_type = 'client backend' and pid <> "
                                     "pg_backend_pid()",
                                     {});
            raise(peak_, std::atoi(PQgetvalue(r, 0, 0)));
            raise(supplierPeak_, std::atoi(PQgetvalue(r, 0, 1)));
            PQclear(r);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    static void raise(std::atomic<int> &peak, int now)
    {
        int seen = peak.load();
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
    }
    std::unique_ptr<bench::RawConn> conn_;
    std::atomic<int> peak_{0};
    std::atomic<int> supplierPeak_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// ---- the schedule -----------------------------------------------------------

class Fleet {
public:
    Fleet(std::vector<std::unique_ptr<Desktop>> &desktops, const Options &o) : desktops_(desktops), o_(o) {}

    struct Phase {
        Tally tally;
        double seconds = 0;
        long desktopsFailed = 0, desktopsRecovered = 0;
    };

    Phase run(int count)
    {
        const auto start = Clock::now();
        deadline_ = start + std::chrono::milliseconds(long(o_.minutes * 60000));
        {
            std::lock_guard lock(m_);
            for (int i = 0; i < count; ++i) {
                desktops_[size_t(i)]->failedBefore = desktops_[size_t(i)]->recovered = false;
                push(start + think(), i, false);
            }
        }
        std::vector<Tally> tallies(size_t(o_.workers));
        std::vector<std::thread> workers;
        for (int w = 0; w < o_.workers; ++w)
            workers.emplace_back([this, &tallies, w] { work(tallies[size_t(w)]); });
        for (std::thread &t : workers)
            t.join();
        Phase p;
        // Rates over the time actions were started in; the idle closes after it start none.
        p.seconds = bench::seconds(deadline_ - start);
        for (Tally &t : tallies)
            p.tally.merge(std::move(t));
        for (int i = 0; i < count; ++i) {
            p.desktopsFailed += desktops_[size_t(i)]->failedBefore;
            p.desktopsRecovered += desktops_[size_t(i)]->recovered;
        }
        return p;
    }

private:
    struct Event {
        Clock::time_point due;
        int desktop;
        bool idleClose;
        bool operator>(const Event &o) const { return due > o.due; }
    };

    Clock::duration think()
    {
        std::exponential_distribution<double> d(1.0 / o_.thinkSeconds);
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(d(rng_)));
    }

    void push(Clock::time_point due, int desktop, bool idleClose)
    {
        queue_.push({due, desktop, idleClose});
        wake_.notify_one();
    }

    // Actions due after the deadline are not started; idle closes still run,
    // so that a phase ends with the sessions released as a desktop would.
    void work(Tally &tally)
    {
        std::unique_lock lock(m_);
        while (!queue_.empty()) {
            const Event e = queue_.top();
            const auto now = Clock::now();
            if (e.due > now) {
                wake_.wait_until(lock, e.due);
                continue;
            }
            queue_.pop();
            if (!e.idleClose && e.due >= deadline_)
                continue;
            lock.unlock();
            Desktop &d = *desktops_[size_t(e.desktop)];
            if (e.idleClose) {
                // A desktop in an action schedules its own close after it.
                if (d.busy.try_lock()) {
                    d.closeIdle();
                    d.busy.unlock();
                }
                lock.lock();
                continue;
            }
            act(d, e, tally);
            lock.lock();
            const auto after = Clock::now();
            push(after + std::chrono::milliseconds(5000) + std::chrono::milliseconds(50), e.desktop, true);
            push(after + think(), e.desktop, false);
        }
        wake_.notify_all();
    }

    void act(Desktop &d, const Event &e, Tally &tally)
    {
        std::lock_guard busy(d.busy);
        const Action a = d.next(o_.searchEvery);
        const auto t0 = Clock::now();
        tally.lagMs.push_back(std::chrono::duration<double, std::milli>(t0 - e.due).count());
        std::string failure;
        try {
            d.run(a);
        } catch (const brevant::Error &err) {
            failure = err.what();
        } catch (const std::exception &err) {
            failure = std::string("(std) ") + err.what();
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (failure.empty()) {
            tally.ms[a].push_back(ms);
            d.recovered = d.recovered || d.failedBefore;
            return;
        }
        ++tally.failed[a];
        Failure &f = tally.failures[std::string(kActionNames[a]) + ": " + kindOf(failure)];
        ++f.count;
        f.ms.push_back(ms);
        d.failedBefore = true;
    }

    std::vector<std::unique_ptr<Desktop>> &desktops_;
    const Options &o_;
    std::mutex m_;
    std::condition_variable wake_;
    std::priority_queue<Event, std::vector<Event>, std::greater<>> queue_;
    std::mt19937 rng_{12345};
    Clock::time_point deadline_;
};

void report(int desktops, const Fleet::Phase &p, int peakSessions, int peakSupplierSessions, double baselineSearchMs)
{
    std::printf("\n%d desktops, %.0f s: %s\n", desktops, p.seconds,
                std::getenv("BREVANT_TESTDB_POOL_MODE") ? "through the pooler" : "straight to the server");
    std::printf("  %-20s %7s %7s %9s %9s %9s %9s\n", "action", "done", "failed", "p50 ms", "p95 ms", "p99 ms", "per s");
    long done = 0, failed = 0;
    for (int a = 0; a < kActions; ++a) {
        const std::vector<double> &v = p.tally.ms[a];
        done += long(v.size());
        failed += p.tally.failed[a];
        std::printf("  %-20s %7zu %7ld %9.1f %9.1f %9.1f %9.2f\n", kActionNames[a], v.size(), p.tally.failed[a],
                    percentile(v, 0.50), percentile(v, 0.95), percentile(v, 0.99), double(v.size()) / p.seconds);
    }
    std::printf("  all: %ld done, %ld failed, %.1f actions/s; start lag p99 %.1f ms, max %.1f ms\n", done, failed,
                double(done + failed) / p.seconds, percentile(p.tally.lagMs, 0.99), percentile(p.tally.lagMs, 1.0));
    std::printf("  peak server sessions (pg_stat_activity, user zul, the monitor's own not counted): supplier "
                "database %d, all databases %d\n",
                peakSupplierSessions, peakSessions);
    std::vector<double> small;
    for (Action a : {Login, NewOrder, Finalise, Documents, Remaining})
        small.insert(small.end(), p.tally.ms[a].begin(), p.tally.ms[a].end());
    const double searchP99 = percentile(p.tally.ms[Search], 0.99);
    std::printf("  p99 of the small actions: %.1f ms; p99 Search / one desktop's Search: %.2f\n",
                percentile(small, 0.99), baselineSearchMs > 0 ? searchP99 / baselineSearchMs : 0);
    for (const auto &[kind, f] : p.tally.failures)
        std::printf("  error x%ld (took p50 %.1f ms, max %.1f ms): %s\n", f.count, percentile(f.ms, 0.5),
                    percentile(f.ms, 1.0), kind.c_str());
    if (p.desktopsFailed)
        std::printf("  desktops with a failed action: %ld, of which %ld succeeded in a later action\n",
                    p.desktopsFailed, p.desktopsRecovered);
    std::fflush(stdout);
}

// Every order the desktops made, as stored, against what they were told.
bool checkData(Ledger &ledger)
{
    auto zul1 = serverConn("zul1");
    std::map<QString, std::multiset<std::pair<QString, double>>> stored;
    PGresult *r = execParams(zul1->c,
                             "select p.id_tranz, p.articol, p.cant from b2b_c_poz p join b2b_c c using (id_tranz) "
                             "where c.partener like $1",
                             {kFleetPartners});
    for (int i = 0; i < PQntuples(r); ++i)
        stored[QString::fromUtf8(PQgetvalue(r, i, 0))].emplace(QString::fromUtf8(PQgetvalue(r, i, 1)),
                                                               std::atof(PQgetvalue(r, i, 2)));
    PQclear(r);
    r = execParams(zul1->c,
                   "select c.id_tranz, c.data_finalizare is not null, c.data_preluare_furnizor is not null, "
                   "       (select count(*) from cmd_furnizor f where f.id_tranz = c.id_tranz), "
                   "       (select min(nr_pozitii) from cmd_furnizor f where f.id_tranz = c.id_tranz), "
                   "       (select count(*) from b2b_c_poz z where z.id_tranz = c.id_tranz) "
                   "  from b2b_c c where c.partener like $1",
                   {kFleetPartners});
    long orders = 0, finalised = 0, whole = 0, notWhole = 0, twice = 0, unknown = 0, lost = 0, doubled = 0,
         finalisedUntold = 0, toldNotFinalised = 0, notTakenOver = 0;
    std::set<QString> seen;
    std::lock_guard lock(ledger.m);
    for (int i = 0; i < PQntuples(r); ++i) {
        const QString id = QString::fromUtf8(PQgetvalue(r, i, 0));
        const bool isFinal = *PQgetvalue(r, i, 1) == 't';
        const bool takenOver = *PQgetvalue(r, i, 2) == 't';
        const int supplierOrders = std::atoi(PQgetvalue(r, i, 3));
        const int supplierLines = std::atoi(PQgetvalue(r, i, 4));
        const int lines = std::atoi(PQgetvalue(r, i, 5));
        seen.insert(id);
        ++orders;
        const auto it = ledger.orders.find(id);
        if (it == ledger.orders.end()) {
            ++unknown;
            continue;
        }
        const auto &told = it->second;
        const auto &have = stored[id];
        for (const auto &line : told.lines)
            lost += have.count(line) < told.lines.count(line);
        for (const auto &line : have)
            doubled += have.count(line) > told.lines.count(line);
        if (isFinal) {
            ++finalised;
            if (lines == kLinesPerOrder && supplierLines == lines)
                ++whole;
            else
                ++notWhole;
            twice += supplierOrders > 1;
            notTakenOver += !takenOver || supplierOrders == 0;
            finalisedUntold += !told.finalised;
        } else {
            toldNotFinalised += told.finalised;
        }
    }
    PQclear(r);
    long missing = 0;
    for (const auto &[id, order] : ledger.orders)
        missing += !seen.count(id);
    std::printf("\nData check: %ld orders of the fleet, %ld finalised: %ld whole (%d lines, the supplier's order "
                "counting them), %ld not whole, %ld finalised twice, %ld not taken over; lines lost %ld, doubled "
                "%ld; orders the desktops never made %ld, made but missing %ld; finalised though the desktop was "
                "told it failed %ld, told finalised but open %ld\n",
                orders, finalised, whole, kLinesPerOrder, notWhole, twice, notTakenOver, lost, doubled, unknown,
                missing, finalisedUntold, toldNotFinalised);
    // A finalisation whose answer was lost may be stored: the desktop was
    // told of a failure, but the order is whole and taken over once.
    const bool ok = notWhole == 0 && twice == 0 && notTakenOver == 0 && lost == 0 && doubled == 0 && unknown == 0
                    && missing == 0 && toldNotFinalised == 0;
    std::printf("Data check: %s\n", ok ? "passed" : "FAILED");
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    // The order's sales channel is the program's name, as the desktop writes it.
    QCoreApplication app(argc, argv);
    const Options o = parseOptions(argc, argv);
    const int most = *std::max_element(o.desktops.begin(), o.desktops.end());
    (void)brevant::desktop::applicationTitle(); // read once here: workers then only read what Qt keeps

    std::fprintf(stderr, "fleet: seeding %d firms and %d users...\n", kFirms, most + 1);
    seedFleet(most + 1);
    const std::vector<QString> articles = orderableArticles();
    const brevant::desktop::Config config = fleetConfig();
    Ledger ledger;

    // One desktop alone, before the load: the Search it is measured against
    // and what a desktop holds when it keeps its rows. Its user is not one
    // of the fleet's.
    double baselineSearchMs = 0;
    double realDesktopBytes = 0;
    try {
        const Memory before = memoryNow();
        Desktop one(most, config, articles, ledger);
        one.run(Login, true);
        one.run(Search); // the server's cache warm, as for the fleet
        std::vector<double> ms;
        for (int i = 0; i < o.baselineSearches; ++i) {
            const auto t0 = Clock::now();
            one.run(Search, true);
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
        for (Action a : {NewOrder, Documents, Remaining})
            one.run(a, true);
        realDesktopBytes = memoryNow().inUse - before.inUse;
        one.run(Finalise);
        baselineSearchMs = bench::median(ms);
        std::printf("One desktop alone: Search of 100,000 articles median %.1f ms (of %d, fastest %.1f, slowest "
                    "%.1f)\n",
                    baselineSearchMs, o.baselineSearches, percentile(ms, 0), percentile(ms, 1));
        std::fflush(stdout);
    } catch (const brevant::Error &e) {
        bench::fail(std::string("one desktop alone: ") + e.what());
    }

    const Memory empty = memoryNow();
    std::vector<std::unique_ptr<Desktop>> desktops;
    for (int i = 0; i < most; ++i)
        desktops.push_back(std::make_unique<Desktop>(i, config, articles, ledger));
    const Memory made = memoryNow();

    std::printf("Fleet: think time %.0f s on average, Search in 1 action of %d, %d workers, %.1f min a phase\n",
                o.thinkSeconds, o.searchEvery, o.workers, o.minutes);
    Fleet fleet(desktops, o);
    Monitor monitor;
    Memory loaded{};
    for (int count : o.desktops) {
        monitor.takePeak();
        monitor.takeSupplierPeak();
        const Fleet::Phase p = fleet.run(count);
        if (count == most)
            loaded = memoryNow();
        const int supplier = monitor.takeSupplierPeak();
        report(count, p, monitor.takePeak(), supplier, baselineSearchMs);
    }

    const bool ok = checkData(ledger);
    std::printf("\nClient memory: one desktop keeping its rows (Search of 100,000 articles, an order of %d lines, "
                "a quarter's documents, remaining to pay) %.1f MiB; a simulated desktop, rows dropped after each "
                "action: %.1f KiB made, %.1f KiB after the load in use (malloc), %.1f KiB resident (RSS of %d "
                "desktops, %d workers)\n",
                kLinesPerOrder, realDesktopBytes / 1048576.0, (made.inUse - empty.inUse) / most / 1024.0,
                (loaded.inUse - empty.inUse) / most / 1024.0, (loaded.rss - empty.rss) / most / 1024.0, most,
                o.workers);
    return ok ? 0 : 1;
}
