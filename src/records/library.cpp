/*
 * Stores commissioning records in SQL tables, in a local SQLite file or over a connection the
 * caller supplies, and fills them from record files on disk. Either way of opening ends in
 * prepare(), which has to succeed before the other calls are of use. Entries become rows in rowOf
 * and come back through entryFrom; both depend on the column order in kColumns. Records are
 * written by addAll, one transaction a call, and read by select. The free functions at the end
 * read a JSON file with its HTML companion into an Entry and hand it to a Library.
 */
#include "records/library.h"

#include "platform/safefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QUuid>

namespace phcom::records {

using namespace commissioning;

namespace {

// The tables, the same in the local and the team library (types both SQLite and PostgreSQL
// take). A record never changes once made: its JSON hash is its key.
const char* const kSchemaTable = "phcom_schema";
const char* const kRecordsTable = "phcom_records";
const char* const kPushedTable = "phcom_pushed";

// prepare() runs these one by one in this order, since the indexes need their table. The index on
// lower(serial) matches the expression sensor() compares with. A changed column has to be carried
// through kColumns, kColumnCount, rowOf and entryFrom as well.
const char* const kCreate[] = {
    "CREATE TABLE phcom_schema (version INTEGER NOT NULL)",
    "CREATE TABLE phcom_records ("
    " json_sha256 TEXT PRIMARY KEY, document TEXT NOT NULL, html_sha256 TEXT NOT NULL,"
    " json_path TEXT NOT NULL, html_path TEXT NOT NULL,"
    " started_ms BIGINT, started_at TEXT NOT NULL, started_day TEXT NOT NULL,"
    " ended_at TEXT NOT NULL, tool_version TEXT NOT NULL,"
    " sensor_model TEXT NOT NULL, serial TEXT NOT NULL, customer TEXT NOT NULL,"
    " site TEXT NOT NULL, technician TEXT NOT NULL,"
    " port TEXT NOT NULL, port_device TEXT NOT NULL, baud INTEGER NOT NULL,"
    " framing TEXT NOT NULL, address_before INTEGER, address_after INTEGER,"
    " calibration_start TEXT NOT NULL, calibration_end TEXT NOT NULL, writes TEXT NOT NULL,"
    " checks TEXT NOT NULL, statistics TEXT NOT NULL, link_losses INTEGER NOT NULL,"
    " verdict TEXT NOT NULL)",
    "CREATE INDEX phcom_records_serial ON phcom_records (lower(serial))",
    "CREATE INDEX phcom_records_started ON phcom_records (started_ms)",
};
// Local only: which records went to which team library.
const char* const kCreatePushed =
    "CREATE TABLE phcom_pushed (team TEXT NOT NULL, json_sha256 TEXT NOT NULL,"
    " PRIMARY KEY (team, json_sha256))";

// The order is a contract: rowOf lists its values and entryFrom reads them in exactly this
// sequence, by position and not by name.
const char* const kColumns =
    "json_sha256, document, html_sha256, json_path, html_path, started_ms, started_at,"
    " started_day, ended_at, tool_version, sensor_model, serial, customer, site, technician,"
    " port, port_device, baud, framing, address_before, address_after, calibration_start,"
    " calibration_end, writes, checks, statistics, link_losses, verdict";
// Must equal the number of names in kColumns and of values in rowOf, as addAll makes this many
// placeholders.
constexpr int kColumnCount = 28;

// Gives local time with its UTC offset written out, as in 2024-05-01T10:00:00.000+08:00. Qt leaves
// the offset out for a plain local time, and the text would then name another instant when read in
// another time zone. An invalid time gives a null string, which rowOf turns into an empty one.
QString timeText(const QDateTime& t) {
    if (!t.isValid())
        return {};
    const QDateTime local = t.toLocalTime();
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

// A QJsonDocument holds only an array or an object, so any other value is stored as the text null.
// That satisfies the NOT NULL columns, and parsed() reads it back as a JSON null.
QString compact(const QJsonValue& value) {
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    return QStringLiteral("null");
}

// The reverse of compact(). Text that does not parse also comes back as null, so the reader sees
// an absent part and not an error.
QJsonValue parsed(const QVariant& text) {
    const QJsonDocument d = QJsonDocument::fromJson(text.toString().toUtf8());
    if (d.isArray())
        return d.array();
    if (d.isObject())
        return d.object();
    return QJsonValue::Null;
}

// An absent number is bound as a typed NULL, which keeps it distinct from a real 0; intOrNone
// reads it back the same way.
QVariant optionalInt(const std::optional<int>& v) {
    return v ? QVariant(*v) : QVariant(QMetaType::fromType<int>());
}

std::optional<int> intOrNone(const QVariant& v) {
    return v.isNull() ? std::nullopt : std::optional<int>(v.toInt());
}

// Takes rows up to the shorter of the array and kCalibrationRows. A null element leaves its
// register empty, and a value that is no array leaves them all empty.
Calibration calibrationFrom(const QJsonValue& v) {
    Calibration c;
    const QJsonArray a = v.toArray();
    for (int i = 0; i < kCalibrationRows && i < a.size(); ++i)
        if (!a.at(i).isNull())
            c.registers[std::size_t(i)] = a.at(i).toInt();
    return c;
}

// Builds the values for one INSERT in kColumns order. The start goes in three times: as
// milliseconds to sort by, as text to read back, and as a day to filter by. The verdict is stored
// for list() to filter on, and entryFrom does not read it.
QVariantList rowOf(const Entry& e) {
    const QJsonObject json = toJson(e); // the parts kept as JSON
    // started_day is the calendar day in this machine's time zone, so a record started shortly
    // after local midnight belongs to the new day even if UTC is still on the old one.
    const QDateTime localStart = e.startedAt.toLocalTime();
    QVariantList row{e.jsonSha256,
                     e.document,
                     e.htmlSha256,
                     e.jsonPath,
                     e.htmlPath,
                     e.startedAt.isValid() ? QVariant(e.startedAt.toMSecsSinceEpoch())
                                           : QVariant(QMetaType::fromType<qlonglong>()),
                     timeText(e.startedAt),
                     e.startedAt.isValid() ? localStart.date().toString(Qt::ISODate) : QString(),
                     timeText(e.endedAt),
                     e.toolVersion,
                     e.identity.sensorModel,
                     e.identity.serialNumber,
                     e.identity.customer,
                     e.identity.site,
                     e.identity.technician,
                     e.port,
                     e.portDevice,
                     e.baudRate,
                     e.framing,
                     optionalInt(e.addressBefore),
                     optionalInt(e.addressAfter),
                     compact(json.value("calibrationStart")),
                     compact(json.value("calibrationEnd")),
                     compact(json.value("writes")),
                     compact(json.value("electrodeChecks")),
                     compact(json.value("statistics")),
                     e.linkLosses,
                     json.value("verdict").toString()};
    // Texts are never NULL in the tables: a null QString binds as NULL.
    for (QVariant& v : row)
        if (v.typeId() == QMetaType::QString && v.toString().isNull())
            v = QStringLiteral("");
    return row;
}

// The query must stand on a row selected with kColumns. The columns derived from the start time
// are stepped over, since started_at holds the same instant.
Entry entryFrom(const QSqlQuery& q) {
    Entry e;
    int i = 0;
    // Each call moves on by one column, so a column that is not wanted still needs its call;
    // leaving one out would shift every later field.
    auto next = [&] { return q.value(i++); };
    e.jsonSha256 = next().toString();
    e.document = next().toString();
    e.htmlSha256 = next().toString();
    e.jsonPath = next().toString();
    e.htmlPath = next().toString();
    next(); // started_ms
    e.startedAt = QDateTime::fromString(next().toString(), Qt::ISODateWithMs);
    next(); // started_day
    e.endedAt = QDateTime::fromString(next().toString(), Qt::ISODateWithMs);
    e.toolVersion = next().toString();
    e.identity.sensorModel = next().toString();
    e.identity.serialNumber = next().toString();
    e.identity.customer = next().toString();
    e.identity.site = next().toString();
    e.identity.technician = next().toString();
    e.port = next().toString();
    e.portDevice = next().toString();
    e.baudRate = next().toInt();
    e.framing = next().toString();
    e.addressBefore = intOrNone(next());
    e.addressAfter = intOrNone(next());
    e.calibrationStart = calibrationFrom(parsed(next()));
    e.calibrationEnd = calibrationFrom(parsed(next()));
    // An element that cannot be read as a write is dropped and the others are kept; the electrode
    // checks below are treated alike.
    for (const QJsonValue& v : parsed(next()).toArray())
        if (const auto w = writeEntryFromJson(v.toObject()))
            e.writes.push_back(*w);
    for (const QJsonValue& v : parsed(next()).toArray())
        if (const auto c = electrodeCheckFromJson(v.toObject()))
            e.electrodeChecks.push_back(*c);
    const QJsonValue statistics = parsed(next());
    if (statistics.isObject())
        e.statistics = statisticsFromJson(statistics.toObject());
    e.linkLosses = next().toInt();
    return e;
}

// A text to find anywhere in a column, in any case, with LIKE's own characters taken as such.
QString likePattern(const QString& text) {
    // Lower case here pairs with lower() on the column in list(). The backslash has to be escaped
    // first, or the ones added for % and _ would be doubled. For example, A_1% becomes %a\_1\%%,
    // where only the outer two signs are wildcards.
    QString escaped = text.toLower();
    escaped.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'%', QStringLiteral("\\%"))
        .replace(u'_', QStringLiteral("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// Created at first use and returned by reference, so that setFailureReporter can assign to it and
// enterSaved can call it.
FailureReporter& reporter() {
    static FailureReporter instance;
    return instance;
}

} // namespace

QString defaultLibraryPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("records.sqlite"));
}

// Qt registers connections by name for the whole process, and adding one under a name in use
// replaces the earlier. A UUID keeps several Library objects apart.
Library::Library()
    : connection_(QStringLiteral("phcom-records-") + QUuid::createUuid().toString()) {}

// The member has to let go of the connection before removeDatabase, which expects no QSqlDatabase
// to be using it any more. A connection taken over by openConnection is closed here too, because
// copies of a QSqlDatabase share one connection; its registered name is left to the caller.
Library::~Library() {
    if (db_.isValid()) {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection_);
    }
}

bool Library::isOpen() const {
    return db_.isValid() && db_.isOpen();
}

// Returns false in every case, so that a bool method can end with it; methods of another type call
// it for the message and return their own value. Both texts go into one arg() call, so a %
// sequence inside the first is not taken for a placeholder.
bool Library::fail(const QString& what, const QString& cause) {
    error_ =
        cause.isEmpty() ? what : QCoreApplication::translate("Records", "%1：%2").arg(what, cause);
    return false;
}

bool Library::open(const QString& path) {
    error_.clear();
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return fail(QCoreApplication::translate("Records", "记录库 %1 不是文件")
                        .arg(QDir::toNativeSeparators(path)),
                    {});
    // SQLite creates a missing file but not a missing folder.
    if (!QDir().mkpath(info.absolutePath()))
        return fail(QCoreApplication::translate("Records", "无法创建记录库的文件夹 %1")
                        .arg(QDir::toNativeSeparators(info.absolutePath())),
                    {});
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return fail(QCoreApplication::translate(
                        "Records", "没有 Qt 的 SQLite 驱动（Debian 软件包 libqt6sql6-sqlite）"),
                    {});
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db_.setDatabaseName(path);
    // Waits up to 5000 ms for a lock held by another connection before a statement fails as busy.
    db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    // Has to be set before prepare(), which reads it to decide on the file probe, the pushed table
    // and the refusal of other tables.
    local_ = true;
    if (!db_.open())
        return fail(QCoreApplication::translate("Records", "无法打开记录库 %1")
                        .arg(QDir::toNativeSeparators(path)),
                    db_.lastError().text());
    return prepare();
}

// The connection has to be open already, as nothing here opens it. With local_ false, prepare()
// makes no phcom_pushed table and accepts a database that also holds other tables.
bool Library::openConnection(const QSqlDatabase& db) {
    error_.clear();
    db_ = db;
    local_ = false;
    return prepare();
}

// Makes the tables in a database holding none, reads the version of one holding ours, and
// refuses anything else: nothing is ever written to a database that is not a records library
// this tool can read.
bool Library::prepare() {
    const QString where = QDir::toNativeSeparators(db_.databaseName());
    QSqlQuery probe(db_);
    // SQLite reads the file's header only when asked for something: a file that is not a
    // database shows here.
    if (local_ && !probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
        return fail(
            QCoreApplication::translate("Records", "%1 已损坏或不是记录库，未作改动").arg(where),
            probe.lastError().databaseText());
    const QStringList tables = db_.tables();
    if (tables.contains(QLatin1String(kSchemaTable))) {
        QSqlQuery q(db_);
        if (!q.exec(QStringLiteral("SELECT max(version) FROM phcom_schema")) || !q.next())
            return fail(QCoreApplication::translate("Records", "%1 已损坏或不是记录库，未作改动")
                            .arg(where),
                        q.lastError().text());
        const int version = q.value(0).toInt();
        // A newer layout is refused before anything is written. An equal or lower version is taken
        // as it stands, with no conversion.
        if (version > kSchemaVersion)
            return fail(QCoreApplication::translate(
                            "Records", "记录库 %1 的格式版本为 %2，比本工具（%3）新：请更新 phcom")
                            .arg(where)
                            .arg(version)
                            .arg(kSchemaVersion),
                        {});
        // A library first made through openConnection has no such table, and unpushed() and
        // markPushed() need it.
        if (local_ && !tables.contains(QLatin1String(kPushedTable))) {
            QSqlQuery make(db_);
            if (!make.exec(QLatin1String(kCreatePushed)))
                return fail(QCoreApplication::translate("Records", "无法写入记录库 %1").arg(where),
                            make.lastError().text());
        }
        return true;
    }
    // A local file of other tables is someone else's database.
    if (local_ && !tables.isEmpty())
        return fail(
            QCoreApplication::translate("Records", "%1 不是 phcom 的记录库，未作改动").arg(where),
            {});
    // The tables and the version row go in together. If creation stopped halfway without a
    // transaction, the next opening could find the schema table, take the library for complete and
    // then lack the others.
    if (!db_.transaction())
        return fail(QCoreApplication::translate("Records", "无法写入记录库 %1").arg(where),
                    db_.lastError().text());
    QStringList statements;
    for (const char* s : kCreate)
        statements << QLatin1String(s);
    if (local_)
        statements << QLatin1String(kCreatePushed);
    statements
        << QStringLiteral("INSERT INTO phcom_schema (version) VALUES (%1)").arg(kSchemaVersion);
    for (const QString& s : statements) {
        QSqlQuery make(db_);
        if (!make.exec(s)) {
            const QString cause = make.lastError().text();
            db_.rollback();
            return fail(QCoreApplication::translate("Records", "无法写入记录库 %1").arg(where),
                        cause);
        }
    }
    if (!db_.commit())
        return fail(QCoreApplication::translate("Records", "无法写入记录库 %1").arg(where),
                    db_.lastError().text());
    return true;
}

// True only if the record is new. For one already stored addAll returns 0, so this returns false
// with error_ empty, whereas a failure leaves a message there.
bool Library::add(const Entry& entry) {
    return addAll({entry}) == 1;
}

// Returns how many entries were new, or -1 after a failure, when none of the given entries has
// been stored. An empty list gives 0.
int Library::addAll(const std::vector<Entry>& entries) {
    error_.clear();
    if (!db_.transaction()) {
        fail(QCoreApplication::translate("Records", "无法写入记录库"), db_.lastError().text());
        return -1;
    }
    QStringList marks;
    for (int i = 0; i < kColumnCount; ++i)
        marks << QStringLiteral("?");
    // Prepared once for all entries; binding by position replaces the values of the row before.
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT (json_sha256) DO NOTHING")
                  .arg(QLatin1String(kRecordsTable), QLatin1String(kColumns), marks.join(u',')));
    int added = 0;
    for (const Entry& e : entries) {
        const QVariantList row = rowOf(e);
        for (int i = 0; i < row.size(); ++i)
            q.bindValue(i, row[i]);
        if (!q.exec()) {
            const QString cause = q.lastError().text();
            db_.rollback();
            fail(QCoreApplication::translate("Records", "无法写入记录库"), cause);
            return -1;
        }
        // A hash already in the table, or met earlier in the same list, affects no row and is not
        // counted.
        added += q.numRowsAffected() > 0 ? 1 : 0;
    }
    if (!db_.commit()) {
        // The text is copied before the rollback, which may replace the connection's last error.
        const QString cause = db_.lastError().text();
        db_.rollback();
        fail(QCoreApplication::translate("Records", "无法写入记录库"), cause);
        return -1;
    }
    return added;
}

// A failed query also gives false. A caller that then adds the record still makes no duplicate,
// since the INSERT skips a known hash.
bool Library::contains(const QString& jsonSha256) {
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("SELECT 1 FROM phcom_records WHERE json_sha256 = ?"));
    q.addBindValue(jsonSha256);
    return q.exec() && q.next();
}

// Gives 0 for a failed query as well as for an empty table.
qint64 Library::count() {
    QSqlQuery q(db_);
    return q.exec(QStringLiteral("SELECT count(*) FROM phcom_records")) && q.next()
               ? q.value(0).toLongLong()
               : 0;
}

// The condition and the order go into the SQL as they are, so they have to be built from fixed
// text; whatever a user typed belongs in `values`, one for each ? and in the same order. A limit
// of 0 means no limit. An empty result means no match or a failure, and error_ tells which only if
// the caller cleared it first.
std::vector<Entry> Library::select(const QString& where, const QVariantList& values, int limit,
                                   const QString& order) {
    QString sql = QStringLiteral("SELECT %1 FROM phcom_records").arg(QLatin1String(kColumns));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    sql += QStringLiteral(" ORDER BY ") + order;
    if (limit > 0)
        sql += QStringLiteral(" LIMIT %1").arg(limit);
    QSqlQuery q(db_);
    // The rows are read once from first to last, so Qt need not keep those already passed.
    q.setForwardOnly(true);
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    std::vector<Entry> out;
    if (!q.exec()) {
        fail(QCoreApplication::translate("Records", "无法读取记录库"), q.lastError().text());
        return out;
    }
    while (q.next())
        out.push_back(entryFrom(q));
    return out;
}

std::vector<Entry> Library::list(const Filter& filter, int limit) {
    QStringList where;
    QVariantList values;
    // The column names are fixed here and go into the SQL; the filter's texts are only bound.
    const std::pair<const QString*, const char*> texts[] = {{&filter.tag, "serial"},
                                                            {&filter.customer, "customer"},
                                                            {&filter.site, "site"},
                                                            {&filter.technician, "technician"}};
    for (const auto& [text, column] : texts) {
        if (text->trimmed().isEmpty())
            continue;
        where << QStringLiteral("lower(%1) LIKE ? ESCAPE '\\'").arg(QLatin1String(column));
        values << likePattern(text->trimmed());
    }
    // ISO dates sort as text in calendar order, so plain comparison works and both end days are
    // included. A record without a valid start has an empty day and fails this lower bound.
    if (filter.from.isValid()) {
        where << QStringLiteral("started_day >= ?");
        values << filter.from.toString(Qt::ISODate);
    }
    if (filter.to.isValid()) {
        where << QStringLiteral("started_day <= ?");
        values << filter.to.toString(Qt::ISODate);
    }
    if (filter.verdict) {
        where << QStringLiteral("verdict = ?");
        values << verdictKey(*filter.verdict);
    }
    // Newest first; the hash settles equal times, so that the order is the same at each call.
    error_.clear();
    return select(where.join(QStringLiteral(" AND ")), values, limit,
                  QStringLiteral("started_ms DESC, json_sha256"));
}

// Tries the whole name first, so that a document whose name begins another's can still be found.
// Only then is the text taken as a beginning, and two rows are enough to show that it is
// ambiguous: with A-10 and A-12 stored, A-1 finds nothing while A-10 finds its record. Two records
// under the same full name also give nothing.
std::optional<Entry> Library::find(const QString& document) {
    error_.clear();
    std::vector<Entry> found =
        select(QStringLiteral("document = ?"), {document}, 0, QStringLiteral("json_sha256"));
    if (found.empty()) {
        QString prefix = document;
        prefix.replace(u'\\', QStringLiteral("\\\\"))
            .replace(u'%', QStringLiteral("\\%"))
            .replace(u'_', QStringLiteral("\\_"));
        found = select(QStringLiteral("document LIKE ? ESCAPE '\\'"), {prefix + u'%'}, 2,
                       QStringLiteral("json_sha256"));
    }
    if (found.size() != 1)
        return std::nullopt;
    return found.front();
}

// Matches the whole serial in any case, unlike the tag filter of list(), which finds a part of it.
// Oldest first.
std::vector<Entry> Library::sensor(const QString& tag) {
    error_.clear();
    return select(QStringLiteral("lower(serial) = ?"), {tag.trimmed().toLower()}, 0,
                  QStringLiteral("started_ms, json_sha256"));
}

// Hashes of the records with no mark for this team, oldest first. `team` has to be the same text
// that markPushed was given, as the two are compared for equality.
QStringList Library::unpushed(const QString& team) {
    QSqlQuery q(db_);
    q.prepare(QStringLiteral(
        "SELECT json_sha256 FROM phcom_records r WHERE NOT EXISTS (SELECT 1 FROM phcom_pushed p"
        " WHERE p.team = ? AND p.json_sha256 = r.json_sha256) ORDER BY started_ms, json_sha256"));
    q.addBindValue(team);
    QStringList out;
    if (q.exec())
        while (q.next())
            out << q.value(0).toString();
    else
        fail(QCoreApplication::translate("Records", "无法读取记录库"), q.lastError().text());
    return out;
}

// Only notes the hashes: it neither sends the records nor checks that they are in the library. All
// are marked or none, and marking one again does no harm, so a repeated push can pass the same
// list.
bool Library::markPushed(const QString& team, const QStringList& hashes) {
    if (!db_.transaction())
        return fail(QCoreApplication::translate("Records", "无法写入记录库"),
                    db_.lastError().text());
    QSqlQuery q(db_);
    q.prepare(QStringLiteral(
        "INSERT INTO phcom_pushed (team, json_sha256) VALUES (?, ?) ON CONFLICT DO NOTHING"));
    for (const QString& h : hashes) {
        q.bindValue(0, team);
        q.bindValue(1, h);
        if (!q.exec()) {
            const QString cause = q.lastError().text();
            db_.rollback();
            return fail(QCoreApplication::translate("Records", "无法写入记录库"), cause);
        }
    }
    if (!db_.commit())
        return fail(QCoreApplication::translate("Records", "无法写入记录库"),
                    db_.lastError().text());
    return true;
}

std::vector<Entry> Library::byHashes(const QStringList& hashes) {
    // An empty list would make the condition IN (), which PostgreSQL rejects.
    if (hashes.isEmpty())
        return {};
    QStringList marks;
    QVariantList values;
    for (const QString& h : hashes) {
        marks << QStringLiteral("?");
        values << h;
    }
    // The result follows the start times and not the order of `hashes`; a hash that is not stored
    // is simply missing from it, and one given twice yields one entry.
    return select(QStringLiteral("json_sha256 IN (%1)").arg(marks.join(u',')), values, 0,
                  QStringLiteral("started_ms, json_sha256"));
}

// `error` must not be null, since each failure writes to it. Only the JSON decides success: if the
// HTML is missing or cannot be read, the entry is built without it.
std::optional<Entry> readRecordFiles(const QString& jsonPath, QString* error,
                                     const QString& htmlGiven) {
    const files::ReadResult json = files::readRegular(jsonPath, kMaxRecordBytes);
    if (!json.ok()) {
        *error = json.exists ? files::problemText(json.problem)
                             : QCoreApplication::translate("Records", "文件不存在");
        return std::nullopt;
    }
    QString why;
    const auto record = recordFromJson(json.bytes, &why);
    if (!record) {
        // Someone else's JSON, or a record cut short or spoilt.
        QJsonParseError parse;
        // Parsed once more only to choose the message. JSON that is well formed but lacks the
        // record format's name is called foreign; text that breaks off, or a record of the right
        // format that was refused, is called damaged and the reason is added.
        const QJsonDocument document = QJsonDocument::fromJson(json.bytes, &parse);
        if (parse.error == QJsonParseError::NoError &&
            document.object().value("format").toString() != QLatin1String(kRecordFormat))
            *error = QCoreApplication::translate("Records", "不是调试记录");
        else
            *error = QCoreApplication::translate("Records", "调试记录已损坏（%1）").arg(why);
        return std::nullopt;
    }
    const QFileInfo info(jsonPath);
    // Only the last suffix is replaced, so a.b.json is paired with a.b.html.
    const QString htmlPath =
        htmlGiven.isEmpty() ? info.dir().filePath(info.completeBaseName() + QStringLiteral(".html"))
                            : htmlGiven;
    const files::ReadResult html = files::readRegular(htmlPath, kMaxRecordBytes);
    const QString jsonAbsolute = info.absoluteFilePath();
    if (html.ok())
        return entryOf(*record, json.bytes, jsonAbsolute, html.bytes,
                       QFileInfo(htmlPath).absoluteFilePath());
    return entryOf(*record, json.bytes, jsonAbsolute);
}

ImportReport importFolder(Library& library, const QString& folder) {
    ImportReport report;
    if (!QFileInfo(folder).isDir()) {
        report.error = QCoreApplication::translate("Records", "%1 不是文件夹")
                           .arg(QDir::toNativeSeparators(folder));
        return report;
    }
    QStringList paths;
    QDirIterator it(folder, {QStringLiteral("*.json")}, QDir::Files | QDir::System | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    // The iterator promises no order. Sorted, the same folder imports alike each time, and among
    // copies of one record the first path is the one stored.
    paths.sort();
    // Written a batch at a time: a thousand records in one transaction each would wait on the
    // disk a thousand times.
    std::vector<Entry> batch;
    // Hashes waiting in the batch, which library.contains cannot see until they are written.
    QSet<QString> inBatch;
    // Writes the batch and empties it. Entries that addAll found already stored count as skipped:
    // 200 given and 198 added raise skipped by 2. On failure the error goes into the report, while
    // batches written earlier stay in the library.
    auto flush = [&] {
        const int added = library.addAll(batch);
        if (added < 0) {
            report.error = library.errorString();
            return false;
        }
        report.added += added;
        report.skipped += int(batch.size()) - added;
        batch.clear();
        inBatch.clear();
        return true;
    };
    for (const QString& path : paths) {
        QString why;
        const auto entry = readRecordFiles(path, &why);
        // A file that cannot be used is listed with its reason and the import goes on.
        if (!entry) {
            report.refused.append({path, why});
            continue;
        }
        if (inBatch.contains(entry->jsonSha256) || library.contains(entry->jsonSha256)) {
            ++report.skipped;
            continue;
        }
        inBatch.insert(entry->jsonSha256);
        batch.push_back(*entry);
        if (batch.size() >= 200 && !flush())
            return report;
    }
    // Writes the remainder, which may be empty. The result is not needed, since a failure is
    // already in the report.
    flush();
    return report;
}

// Makes a new library from the record files alone. Records whose files are not under `folders`
// stay only in the file set aside, and so do the marks of what was pushed, so unpushed() will list
// everything again. `keptAs` must not be null; it stays empty if there was no old file.
ImportReport rebuild(const QString& path, const QStringList& folders, QString* keptAs) {
    keptAs->clear();
    ImportReport report;
    if (QFileInfo::exists(path)) {
        const QString aside =
            path + QStringLiteral(".old-") +
            QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        // QFile::rename does not overwrite, so a second rebuild within the same second stops here
        // with the library untouched.
        if (!QFile::rename(path, aside)) {
            report.error =
                QCoreApplication::translate("Records", "无法把旧的记录库 %1 改名保存，未作改动")
                    .arg(QDir::toNativeSeparators(path));
            return report;
        }
        *keptAs = aside;
    }
    Library library;
    if (!library.open(path)) {
        report.error = library.errorString();
        return report;
    }
    // All folders go into one library, so a record found in two of them counts once as added and
    // once as skipped. The first error that stops an import ends the loop, with the totals so far
    // kept.
    for (const QString& folder : folders) {
        const ImportReport one = importFolder(library, folder);
        report.added += one.added;
        report.skipped += one.skipped;
        report.refused += one.refused;
        if (!one.error.isEmpty()) {
            report.error = one.error;
            break;
        }
    }
    return report;
}

// Returns an empty string on success; otherwise the message, which also goes to the reporter if
// one is set. The record files are only read here, so a failure leaves them as saved.
QString enterSaved(const QString& htmlPath, const QString& jsonPath) {
    QString why;
    const auto entry = readRecordFiles(jsonPath, &why, htmlPath);
    if (entry) {
        Library library;
        // A result of 0 means that the record was already stored, which counts as success; only -1
        // is a failure.
        if (library.open(defaultLibraryPath()) && library.addAll({*entry}) >= 0)
            return {};
        why = library.errorString();
    }
    const QString said =
        QCoreApplication::translate("Records", "调试记录已保存，但未能记入记录库：%1").arg(why);
    if (reporter())
        reporter()(said);
    return said;
}

// Replaces the reporter set before; an empty one turns reporting off, and enterSaved still returns
// its message.
void setFailureReporter(FailureReporter r) {
    reporter() = std::move(r);
}

} // namespace phcom::records
