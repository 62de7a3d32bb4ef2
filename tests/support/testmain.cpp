#include "base/diag.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A test may call the keychain, the user manager and other services by their
// names on the session bus: on the account's own bus those are the
// developer's own (their login keyring, their systemd). Outside the test
// session (scripts/test-session: a private bus that starts no installed
// service, a keyring of its own, a runtime folder of its own), the tests start
// it for themselves: this executable runs again inside a session of its own,
// as it would under scripts/test. The session's marker names its folder, which
// ends with it, so a marker left in a shell's environment does not count.
bool insideTestSession()
{
    const char *folder = std::getenv("CARMADEL_TEST_SESSION");
    struct stat status = {};
    return folder && *folder && ::stat(folder, &status) == 0 && S_ISDIR(status.st_mode);
}

// Listing the tests (CTest's discovery) runs none of them.
bool onlyListing(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--gtest_list_tests")
            return true;
    }
    return false;
}

[[noreturn]] void runInsideTestSession(int argc, char **argv)
{
    char self[PATH_MAX] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) < 0)
        std::strncpy(self, argv[0], sizeof self - 1);
    std::vector<char *> command{const_cast<char *>(CARMADEL_TEST_SESSION_SCRIPT), self};
    command.insert(command.end(), argv + 1, argv + argc);
    command.push_back(nullptr);
    ::execv(CARMADEL_TEST_SESSION_SCRIPT, command.data());
    std::fprintf(stderr,
                 "The tests run only on a private session bus, never on the account's own (its keyring and user "
                 "manager); starting %s failed (%s). Run them with scripts/test, or as "
                 "`scripts/test-session %s …`.\n",
                 CARMADEL_TEST_SESSION_SCRIPT, std::strerror(errno), argv[0]);
    std::exit(2);
}

} // namespace

int main(int argc, char **argv)
{
    if (!insideTestSession() && !onlyListing(argc, argv))
        runInsideTestSession(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);

    // Lines the code under test logs go to a file of this run only.
    QTemporaryDir logs;
    Diag::setLogFile(logs.filePath(QStringLiteral("diagnostic-dev.log")));
    const int result = RUN_ALL_TESTS();
    Diag::flush();
    return result;
}
