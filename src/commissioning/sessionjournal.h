#pragma once

#include "commissioning/commissioningrecord.h"
#include "recording/linewriter.h"

// The session journal: every event of a session appended to a file, one JSON object a line,
// each line handed to the system before the call returns (LineWriter), or held and handed over
// with the lines after it in one write (holdLines). When the tool is closed or killed
// mid-session the record is rebuilt from the file; what is lost is the line being written and
// the lines held.
namespace phcom::commissioning {

// A journal as read back.
struct JournalReading {
    // The record the events describe (its `journal` says where the file stops short and
    // which lines were passed over); none when the file cannot be read.
    std::optional<Record> record;
    int problem = 0; // why not: a system error number or a files::Problem
    int lines = 0;   // lines in the file
};

// The largest journal read back: a shift polled at 50 ms journals about 1 MB an hour.
constexpr qint64 kMaxJournalBytes = qint64(64) << 20;

class SessionJournal : public recording::LineWriter {
  public:
    explicit SessionJournal(const QString& toolVersion);
    // Writes the lines held.
    ~SessionJournal();

    // Opens `path` for appending, creating it when missing. The events an existing journal
    // holds are taken into record() first, so a journal reopened after a crash carries on
    // where it stopped. False, with errorString(), when the file cannot be written or is not
    // a journal; events are then still kept in record().
    bool open(const QString& path);

    // Lines held are kept until flush() (or the end of the journal), not written one by one.
    // Off by default.
    void holdLines(bool hold) { hold_ = hold; }
    // Writes the lines held, in one write. False when they could not be written (the journal
    // has then stopped, errorString() says why, and they are kept only in record()).
    bool flush();
    bool hasHeldLines() const { return !held_.isEmpty(); }

    // The record as the events so far make it.
    const Record& record() const { return record_; }

    // Each stamps the event with the current time, adds it to record() and appends it to the
    // file (or holds it). Returns false when the line could not be written or held: the
    // journal is not open.
    bool sessionStarted(); // with the tool version given at construction
    // `framing` as "8N1" (data bits, parity, stop bits).
    bool portOpened(const QString& port, int baudRate, const QString& framing = QString());
    bool addressRead(int address);
    bool addressChanged(int from, int to);
    bool parameterRead(Parameter row, int registerValue); // a calibration row, not the address
    bool parameterWritten(Parameter parameter, int registerValue, ReplyVerdict reply);
    bool electrodeChecked(const ElectrodeCheckRecord& check);
    bool statisticsUpdated(const LinkStatistics& statistics);
    // A measurement for the trend; false also when it holds neither value.
    bool readingTaken(std::optional<double> ph, std::optional<double> mv);
    bool trendPictureTaken(const QByteArray& png);
    bool noteSet(const QString& note);
    bool sessionEnded();

    // The record that the journal at `path` describes. Only a regular file of at most
    // kMaxJournalBytes is read (never waiting on a FIFO or a device); every number is
    // range-checked, and a line that is no event (it does not parse, names no kind, or holds a
    // value out of its range, as a last line cut short does) is passed over and its number listed
    // in the record's `journal` (the first 1000 of them). The file is read piece by piece, a line
    // at a time: reading costs what the record keeps, whatever the number of lines.
    static JournalReading read(const QString& path);
    static JournalReading parse(const QByteArray& text);

  private:
    bool append(const QString& event, QJsonObject fields);

    QString toolVersion_;
    Record record_;
    bool hold_ = false;
    QByteArray held_; // lines held, CR LF between them
};

// The record that the journal at `path` describes; nothing, with the reason in *error in the
// window's words, when the file cannot be read or holds no session. A journal that stops short
// or has lines that cannot be read gives a record that says so (Record::journal). No trend
// picture is drawn.
std::optional<Record> recordFromJournal(const QString& path, QString* error);

} // namespace phcom::commissioning
