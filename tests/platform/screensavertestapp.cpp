// A program of the user's that takes a screen saver's name, for the system
// events tests.
//   screen_saver_test_app ADDRESS NAME  connects to the bus at ADDRESS, takes
//       NAME, writes "owned" and then follows its input, one command a line:
//         active true|false   says so on NAME's ActiveChanged, and writes
//                             "said" once the bus has it
//         exec PROGRAM ARG…   runs PROGRAM in its place, keeping its bus
//                             connection open
//   screen_saver_test_app idle          writes "idle" and waits until its
//                                       input closes
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>

#include <fcntl.h>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
void say(const char *line)
{
    std::cout << line << std::endl;
}

// Every descriptor stays open in the next program, the bus connection too.
void keepDescriptorsOpen()
{
    for (const QString &name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System)) {
        if (const int fd = name.toInt(); fd > 2)
            ::fcntl(fd, F_SETFD, 0);
    }
}
} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::string(argv[1]) == "idle") {
        say("idle");
        for (std::string line; std::getline(std::cin, line);) {}
        return 0;
    }
    if (argc != 3)
        return 2;
    QCoreApplication application(argc, argv);
    const QString name = QString::fromLocal8Bit(argv[2]);
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[1]), QStringLiteral("bus"));
    if (!bus.registerService(name))
        return 1;
    say("owned");
    const QString path = u'/' + QString(name).replace(u'.', u'/');
    for (std::string line; std::getline(std::cin, line);) {
        if (line.rfind("active ", 0) == 0) {
            QDBusMessage signal = QDBusMessage::createSignal(path, name, QStringLiteral("ActiveChanged"));
            signal << (line == "active true");
            bus.send(signal);
            // The bus answers in order: the signal went out before the answer.
            bus.interface()->serviceOwner(name);
            say("said");
        } else if (line.rfind("exec ", 0) == 0) {
            std::vector<std::string> words;
            for (std::size_t at = 5; at <= line.size();) {
                const std::size_t end = std::min(line.find(' ', at), line.size());
                words.push_back(line.substr(at, end - at));
                at = end + 1;
            }
            std::vector<char *> arguments;
            for (std::string &word : words)
                arguments.push_back(word.data());
            arguments.push_back(nullptr);
            keepDescriptorsOpen();
            ::execv(arguments[0], arguments.data());
            return 1;
        }
    }
    return 0;
}
