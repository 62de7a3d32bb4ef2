#pragma once

#include <QString>

// The application's one diagnostic log. Any thread may call log(); it returns
// at once and never fails. Lines are written in the order they were submitted,
// on the writer thread "carmadel.diag", one line each:
//   2026-12-15T10:57:22.123Z EVENT message
// Line breaks inside the event or the message are written as the two
// characters "\n" and "\r", so no call can forge another line. The file is cut
// to its last 256000 bytes when it has grown beyond 512000 bytes. Anything but
// a regular file at the log's path (a pipe, a device, a folder, a link to one)
// is never opened so that it blocks: it is moved aside to "<name>.unreadable"
// (or "-2" and so on) and the new file begins with LOG_UNREADABLE naming both.
// Every other file error is ignored. Pending lines are written before the
// process exits.
namespace Diag {

void log(const QString &event, const QString &message);

// The file the log writes to. Lines logged before a file is set wait for it.
// Set once at start-up by the application (and by tests).
void setLogFile(const QString &path);
QString logFile();

// "diagnostic.log" for the release bundle, "diagnostic-dev.log" for any other.
QString fileName(const QString &bundleIdentifier);

// Blocks until every line submitted before the call has been written.
void flush();

} // namespace Diag
