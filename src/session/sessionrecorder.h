#pragma once

#include "client/result.h"
#include "commissioning/commissioningrecord.h"
#include "commissioning/sessionjournal.h"
#include "session/session.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>
#include <span>

namespace phcom {

// What came back for a parameter write or an address change, for the record: confirmed when
// a valid frame echoes the write (the address change's short answer from the new address
// counts), otherwise what was wrong with the reply; a port that was closed or failed counts as
// not sent.
commissioning::ReplyVerdict writeVerdict(const client::Result& result);

// Draws the record's trend picture (PNG bytes) from its folded spans and its points. Drawing
// needs a front end with a display; without one the record has no picture.
using TrendDrawing = std::function<QByteArray(std::span<const commissioning::TrendSpan>,
                                              std::span<const commissioning::TrendPoint>)>;

// The commissioning journal of one session: from its start, every result the session judges
// is looked at and what the record needs is appended to a journal file of its own (one per
// session): the line and rate in use (each change of the session's device), the sensor's
// address and its changes, every calibration row read, every write with its reply, a
// measurement a second for the trend, the electrode checks, and the link statistics.
//
// Lines are handed to the system in batches: the first line after a quiet spell starts a
// second's wait, after which the statistics (when they changed) and every line since go out in
// one write. A crash loses at most the last second; the end of the session and a record asked
// for write what waits at once. Nothing wakes the process while nothing happens.
//
// The journal's folder is made readable by the user only (0700) and a symbolic link in its
// place is not followed; the journal itself is 0600. When the journal cannot be written (at
// the start or later: a full disk, the folder refused) the session goes on in memory and
// journalFailed() tells why, once.
//
// Works without widgets: any front end holding a session can journal it.
class SessionRecorder : public QObject {
    Q_OBJECT
  public:
    // Starts the journal of `session`: a new journal file in `folder` (made when missing).
    // When it cannot be written the session is still recorded in memory; journalError() says
    // why.
    SessionRecorder(session::Session& session, const QString& folder, QObject* parent = nullptr);
    // Journals the statistics and the end of the session, and writes what waits.
    ~SessionRecorder() override;

    // Where the journals of the sessions go: "sessions" in the application's data folder.
    static QString defaultFolder();

    // Journals only the results that `asker` asked for (client::Result::owner), the link
    // statistics included; every result of the session when null (the default). A dialog that
    // keeps its own account of its writes is left out this way.
    void journalOnly(const void* asker) { asker_ = asker; }
    // How record() and recordOf() draw the trend picture; none by default.
    void setTrendDrawing(TrendDrawing draw) { draw_ = std::move(draw); }

    QString journalPath() const { return journalPath_; }
    QString journalError() const;
    // The session as journalled so far (some of it perhaps still waiting to be written).
    const commissioning::Record& journalled() const { return journal_.record(); }

    // The link statistics of the whole session.
    commissioning::LinkStatistics statistics() const;

    void electrodeChecked(const commissioning::ElectrodeCheckRecord& check);

    // The record of the session up to now: the statistics journalled and written first, the
    // end set to now, the trend drawn from the measurements.
    commissioning::Record record();
    // The record that the journal at `path` describes, its trend drawn as record() draws it
    // (commissioning::recordFromJournal).
    std::optional<commissioning::Record> recordOf(const QString& path, QString* error) const;

  signals:
    // The journal stopped being written (or could not be started): the cause, in a line.
    // Emitted once, from the event loop.
    void journalFailed(const QString& cause);

  private:
    void judged(const session::Event& event);
    void deviceChanged(const session::Device& device);
    void lineEvent(Transport::LineEvent event);
    // A line was added to the journal: it is written within the second.
    void held();
    // Writes the statistics (when they changed) and every line waiting, in one write.
    void writeHeld();
    void journalStatistics();
    void checkJournal();
    void notePort(const session::Device& device);
    void noteAddress(int address);
    void noteWrite(const client::Result& result);
    void draw(commissioning::Record& record) const;

    session::Session& session_;
    commissioning::SessionJournal journal_;
    QString journalPath_;
    const void* asker_ = nullptr;
    TrendDrawing draw_;
    LinkStats stats_;
    quint64 requests_ = 0;
    quint64 lineErrors_ = 0;
    QTimer writeTimer_;   // the second a held line waits at most
    QString folderError_; // why the journal's folder could not be used
    bool failureTold_ = false;
    QElapsedTimer sinceReading_; // the journal keeps at most one reading a second
    QString port_;               // the line, rate and framing last journalled
    int rate_ = -1;
    QString framing_;
    std::optional<int> address_; // the sensor's address as last journalled
};

// The tool's version: the application's when it has one, else this build's.
QString toolVersion();

// Writes `record` as an HTML page at `htmlPath` and as JSON beside it (the same name ending in
// .json, returned in *jsonPath), and enters it into the local library. The record is written
// whole or not at all: both files are written in full before either takes its name, and
// neither is left when one fails. False with the reason in *error (a full disk named as such).
bool writeRecord(const commissioning::Record& record, const QString& htmlPath, QString* jsonPath,
                 QString* error);

} // namespace phcom
