#pragma once

#include "records/entry.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The records library: an index of every commissioning record in a SQL database. The local
// library is an SQLite file in the tool's data folder, the working copy that everything the
// technician does writes to; a team library is a PostgreSQL database that local libraries push
// their records to (records/team.h). Both hold the same tables, made and versioned here.
namespace phcom::records {

// The version of the tables this tool makes and reads. A library made by a newer tool is
// refused, never changed.
inline constexpr int kSchemaVersion = 1;

// A record file is read whole when it is at most this large (a week's trend stays well below).
inline constexpr qint64 kMaxRecordBytes = qint64(64) * 1024 * 1024;

// Where the local library lives: <data folder>/records.sqlite.
QString defaultLibraryPath();

class Library {
  public:
    Library();
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Opens the SQLite library at `path`, making it (and its folder) when there is none. A file
    // that is not an SQLite database, or one that holds other tables than a records library's,
    // or a library of a newer schema, is refused and left as it is. False with the reason in
    // errorString().
    bool open(const QString& path);
    // Opens a database connection already set up (a team library's): makes the tables when the
    // database has none of ours; refuses a newer schema.
    bool openConnection(const QSqlDatabase& db);
    bool isOpen() const;
    QString errorString() const { return error_; }
    QSqlDatabase& database() { return db_; }

    // Adds the entry unless one of the same JSON hash is there. True when it was added, false
    // when it was there already or (with errorString() set) could not be written.
    bool add(const Entry& entry);
    // Adds every entry that is not there yet in one transaction: how many were added, or -1
    // with errorString() (and nothing added).
    int addAll(const std::vector<Entry>& entries);
    bool contains(const QString& jsonSha256);
    qint64 count();

    // The entries matching `filter`, newest first, at most `limit` (0: all).
    std::vector<Entry> list(const Filter& filter = {}, int limit = 0);
    // The entry whose document number is `document` or starts with it (when only one does).
    std::optional<Entry> find(const QString& document);
    // Every entry of the sensor whose serial number or tag is `tag` (in any case), oldest first.
    std::vector<Entry> sensor(const QString& tag);

    // The hashes of entries not yet marked as pushed to `team`, oldest first.
    QStringList unpushed(const QString& team);
    bool markPushed(const QString& team, const QStringList& hashes);
    // Entries by their JSON hashes.
    std::vector<Entry> byHashes(const QStringList& hashes);

  private:
    bool prepare();
    bool fail(const QString& what, const QString& cause);
    std::vector<Entry> select(const QString& where, const QVariantList& values, int limit,
                              const QString& order);

    QSqlDatabase db_;
    QString connection_;
    bool local_ = true;
    QString error_;
};

// What import() did.
struct ImportReport {
    int added = 0;
    int skipped = 0; // already in the library
    struct Refusal {
        QString path;
        QString reason;
    };
    QList<Refusal> refused;
    QString error; // the library could not be written: nothing more was added
};

// Adds every JSON record in `folder` and its subfolders that the library lacks. Files are read
// as the tool reads every file (regular files only, at most kMaxRecordBytes); a file that is
// not a commissioning record, or cannot be read, is refused with the reason.
ImportReport importFolder(Library& library, const QString& folder);

// The entry of the record in the JSON file at `jsonPath` with its page at `htmlPath` (by
// default beside it, the same name ending in .html; none when there is no such file); none
// with the reason in *error.
std::optional<Entry> readRecordFiles(const QString& jsonPath, QString* error,
                                     const QString& htmlPath = {});

// Makes the library at `path` again from the records in `folders`: a file there (a damaged or
// foreign one included) is kept, renamed to <path>.old-<yyyyMMdd-HHmmss>, and named in *keptAs.
// The report of the import; its error when the new library could not be made.
ImportReport rebuild(const QString& path, const QStringList& folders, QString* keptAs);

// Enters the record just saved at `jsonPath` (its page at `htmlPath`) into the local library.
// Returns "" or the reason it could not, which is also handed to the reporter set below.
QString enterSaved(const QString& htmlPath, const QString& jsonPath);
// Who is told when a record saved could not enter the library (the window shows it); by
// default nobody.
using FailureReporter = std::function<void(const QString& reason)>;
void setFailureReporter(FailureReporter reporter);

} // namespace phcom::records
