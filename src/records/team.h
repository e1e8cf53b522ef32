#pragma once

#include "records/library.h"

#include <QString>

#include <functional>
#include <optional>

// The team's records library: a PostgreSQL database that technicians' local libraries push
// their records to and that lists everyone's. The password never passes through the tool:
// libpq takes it from PGPASSWORD or ~/.pgpass, as every PostgreSQL client does.
namespace phcom::records {

// postgresql://user@host[:port]/database[?sslmode=...]
struct TeamAddress {
    QString user;
    QString host;
    int port = 5432;
    QString database;
    QString sslMode; // "" for libpq's default
    // The address as shown and as the key of what was pushed: without any secret.
    QString text() const;
};

// The address in `url`; none with the reason in *error. A password written in the URL is
// refused (and not repeated in the reason).
std::optional<TeamAddress> parseTeamUrl(const QString& url, QString* error);

class TeamLibrary {
  public:
    TeamLibrary();
    ~TeamLibrary();
    TeamLibrary(const TeamLibrary&) = delete;
    TeamLibrary& operator=(const TeamLibrary&) = delete;

    // Connects (giving up after `timeoutSeconds`) and makes the tables when the database has
    // none; refuses a newer schema. False with the reason in errorString().
    bool open(const TeamAddress& address, int timeoutSeconds = 5);
    QString errorString() const;
    Library& library() { return library_; }
    const TeamAddress& address() const { return address_; }

  private:
    QString connection_;
    TeamAddress address_;
    Library library_;
    QString error_;
};

// What push() did.
struct PushReport {
    int sent = 0; // records the team library did not have
    int alreadyThere = 0;
    int waiting = 0; // left in the queue (after an error)
    QString error;
};

// Sends the local records `team` has not had from here, a batch at a time: a batch is marked
// sent only once the team library has committed it, so a connection lost halfway loses and
// doubles nothing (the team keeps one row per record hash).
// `progress` is told after each batch how many of how many have gone.
PushReport push(Library& local, TeamLibrary& team, int batchSize = 100,
                const std::function<void(int done, int total)>& progress = {});

} // namespace phcom::records
