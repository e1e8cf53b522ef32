#pragma once

#include "client/result.h"
#include "commissioning/commissioningrecord.h"
#include "commissioning/sessionjournal.h"
#include "form/formstate.h"
#include "operations/cycle.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

namespace phcom {

// What came back for a parameter write or an address change, for the record: confirmed when
// a valid frame echoes the write (the address change's short answer from the new address
// counts), otherwise what was wrong with the reply; a port that was closed or failed counts as
// not sent.
commissioning::ReplyVerdict writeVerdict(const client::Result& result);

// The commissioning journal of one session with the window: from its start, every request the
// link judges is looked at and what the record needs is appended to a journal file of its own
// (one per session, each line flushed): the port and rate in use, the sensor's address and
// its changes, every calibration row read, every write with its reply, every measurement for
// the trend, the electrode checks, and the link statistics (each second while they change,
// when a record is made and when the session ends, so a crash loses at most the last second).
//
// The journal's folder is made readable by the user only (0700) and a symbolic link in its
// place is not followed; the journal itself is 0600. When the journal cannot be written (at
// the start or later: a full disk, the folder refused) the session goes on in memory and
// journalFailed() tells why, once.
//
// Works without widgets; the window installs it (installCommissioning).
class SessionRecorder : public QObject {
    Q_OBJECT
  public:
    // Starts the session: a new journal file in `folder` (made when missing). When it cannot
    // be written the session is still recorded in memory; journalError() says why.
    SessionRecorder(FormState& state, Cycle& cycle, const QString& folder,
                    QObject* parent = nullptr);
    // Journals the statistics and the end of the session.
    ~SessionRecorder() override;

    // Where the journals of the sessions go: "sessions" in the application's data folder.
    static QString defaultFolder();

    QString journalPath() const { return journalPath_; }
    QString journalError() const;
    // The session as journalled so far.
    const commissioning::Record& journalled() const { return journal_.record(); }

    // The link statistics of the whole session (not reset by a new start of cyclic reading).
    commissioning::LinkStatistics statistics();

    void electrodeChecked(const commissioning::ElectrodeCheckRecord& check);

    // The record of the session up to now: the statistics journalled first, the end set to
    // now, the trend drawn from the measurements.
    commissioning::Record record();

  signals:
    // The journal stopped being written (or could not be started): the cause, in a line.
    // Emitted once, from the event loop.
    void journalFailed(const QString& cause);

  private:
    void judged(const session::Event& event);
    void checkJournal();
    void notePort();
    void noteAddress(int address);
    void noteParameterRead(const client::Result& exchange);
    void noteWrite(const client::Result& exchange);
    void takeLineErrors();
    void journalStatistics();

    FormState& st_;
    QPointer<Cycle> cycle_;
    commissioning::SessionJournal journal_;
    QString journalPath_;
    LinkStats stats_;
    quint64 requests_ = 0;
    quint64 lineErrors_ = 0;
    quint64 cycleLineErrors_ = 0; // the cycle's own count when last looked at
    QTimer statisticsTimer_;
    QString folderError_; // why the journal's folder could not be used
    bool failureTold_ = false;
    QElapsedTimer sinceReading_; // the journal keeps at most one reading a second
    int port_ = -1;              // CommNum and rate last journalled
    int baud_ = -1;
    std::optional<int> address_; // the sensor's address as last journalled
};

// The tool's version: the application's when it has one, else this build's.
QString toolVersion();

// Writes `record` as an HTML page at `htmlPath` and as JSON beside it (the same name ending in
// .json, returned in *jsonPath). The record is written whole or not at all: both files are
// written in full before either takes its name, and neither is left when one fails. False
// with the reason in *error (a full disk named as such).
bool writeRecord(const commissioning::Record& record, const QString& htmlPath, QString* jsonPath,
                 QString* error);

// The record that the journal at `path` describes, its trend drawn; nothing, with the reason
// in *error, when the file cannot be read or holds no session. A journal that stops short or
// has lines that cannot be read gives a record that says so (Record::journal).
std::optional<commissioning::Record> recordFromJournal(const QString& path, QString* error);

} // namespace phcom
