/*
 * Turns a team URL into an address, opens the PostgreSQL connection behind a TeamLibrary, and
 * copies a local library's unsent records into it. An address goes from parseTeamUrl() to
 * TeamLibrary::open(), which keeps it; push() then uses its text() to ask the local library what
 * is unsent and to mark what has gone. open() has to succeed before push(), which writes through
 * the library that open() gives its connection to.
 */
#include "records/team.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

namespace phcom::records {

namespace {

const QStringList kSslModes = {QStringLiteral("disable"),   QStringLiteral("allow"),
                               QStringLiteral("prefer"),    QStringLiteral("require"),
                               QStringLiteral("verify-ca"), QStringLiteral("verify-full")};

} // namespace

QString TeamAddress::text() const {
    QString t = QStringLiteral("postgresql://");
    if (!user.isEmpty())
        t += user + QLatin1Char('@');
    t += host + QStringLiteral(":%1/").arg(port) + database;
    if (!sslMode.isEmpty())
        t += QStringLiteral("?sslmode=") + sslMode;
    return t;
}

std::optional<TeamAddress> parseTeamUrl(const QString& url, QString* error) {
    const QUrl u(url.trimmed(), QUrl::StrictMode);
    if (!u.isValid() ||
        (u.scheme() != QLatin1String("postgresql") && u.scheme() != QLatin1String("postgres"))) {
        *error = QCoreApplication::translate(
            "Records", "团队记录库的地址应为 postgresql://用户@主机:端口/数据库");
        return std::nullopt;
    }
    if (!u.password().isEmpty()) {
        *error = QCoreApplication::translate(
            "Records", "地址中不可写密码：请用环境变量 PGPASSWORD 或 ~/.pgpass");
        return std::nullopt;
    }
    TeamAddress a;
    a.user = u.userName();
    a.host = u.host();
    a.port = u.port(5432);
    a.database = u.path().mid(1);
    const QUrlQuery query(u);
    // Any other key refuses the whole address, and the fixed list matters because open() appends
    // the value to the connect options as it stands. If sslmode is repeated, the last one wins.
    for (const auto& [key, value] : query.queryItems()) {
        if (key != QLatin1String("sslmode") || !kSslModes.contains(value)) {
            *error = QCoreApplication::translate("Records", "团队记录库的地址只接受 sslmode=%1")
                         .arg(kSslModes.join(u'|'));
            return std::nullopt;
        }
        a.sslMode = value;
    }
    if (a.host.isEmpty() || a.database.isEmpty() || a.database.contains(u'/')) {
        *error = QCoreApplication::translate(
            "Records", "团队记录库的地址应为 postgresql://用户@主机:端口/数据库");
        return std::nullopt;
    }
    return a;
}

// Qt finds connections by name across the process, so a fresh UUID keeps two team libraries from
// replacing each other's connection.
TeamLibrary::TeamLibrary()
    : connection_(QStringLiteral("phcom-team-") + QUuid::createUuid().toString()) {}

TeamLibrary::~TeamLibrary() {
    // Qt wants no handle left on a connection when it is removed, so the library's copy is dropped
    // first. The false below fetches the connection without opening it again.
    const bool made = QSqlDatabase::contains(connection_);
    library_.database() = QSqlDatabase();
    if (made) {
        QSqlDatabase::database(connection_, false).close();
        QSqlDatabase::removeDatabase(connection_);
    }
}

QString TeamLibrary::errorString() const {
    return error_.isEmpty() ? library_.errorString() : error_;
}

bool TeamLibrary::open(const TeamAddress& address, int timeoutSeconds) {
    error_.clear();
    address_ = address;
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        error_ = QCoreApplication::translate(
            "Records", "没有 Qt 的 PostgreSQL 驱动（Debian 软件包 libqt6sql6-psql）");
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection_);
    db.setHostName(address.host);
    db.setPort(address.port);
    db.setDatabaseName(address.database);
    db.setUserName(address.user);
    // No password is set: libpq reads PGPASSWORD or ~/.pgpass itself.
    QString options = QStringLiteral("connect_timeout=%1").arg(std::max(1, timeoutSeconds));
    if (!address.sslMode.isEmpty())
        options += QStringLiteral(";sslmode=") + address.sslMode;
    // Options count only when set before open(). The timeout is at least 1 because libpq takes 0
    // as waiting without limit.
    db.setConnectOptions(options);
    if (!db.open()) {
        error_ = QCoreApplication::translate("Records", "无法连接团队记录库 %1：%2")
                     .arg(address.text(), db.lastError().databaseText().trimmed());
        return false;
    }
    if (!library_.openConnection(db)) {
        error_ = QCoreApplication::translate("Records", "团队记录库 %1：%2")
                     .arg(address.text(), library_.errorString());
        return false;
    }
    return true;
}

PushReport push(Library& local, TeamLibrary& team, int batchSize,
                const std::function<void(int done, int total)>& progress) {
    PushReport report;
    const QString key = team.address().text();
    QStringList queue = local.unpushed(key);
    const int total = int(queue.size());
    while (!queue.isEmpty()) {
        // With 250 records and batches of 100, a failure in the second batch leaves waiting at
        // 150: the queue is shortened only after a batch is both added and marked.
        const QStringList batch = queue.mid(0, batchSize);
        const std::vector<Entry> entries = local.byHashes(batch);
        const int added = team.library().addAll(entries);
        if (added < 0) {
            report.error = team.errorString();
            break;
        }
        if (!local.markPushed(key, batch)) {
            // Sent, not yet marked: the next push sends them again and the team keeps one.
            report.error = local.errorString();
            break;
        }
        // If 97 of 100 were new to the team, sent grows by 97 and alreadyThere by 3.
        report.sent += added;
        report.alreadyThere += int(batch.size()) - added;
        queue = queue.mid(batch.size());
        if (progress)
            progress(total - int(queue.size()), total);
    }
    report.waiting = int(queue.size());
    return report;
}

} // namespace phcom::records
