// The agent's unit as the user manager describes it to the integrity check,
// from the stand-in service (see dbusstandin.h for how the input becomes
// replies): the reply to LoadUnit, then the unit's properties (its load
// state, the file it was read from, its drop-ins, whether it changed since).
// Any program on a bus of the child's can answer for the manager. Each
// finding names what it found in the replies, and nothing is asked past
// them.
#include "dbusstandin.h"
#include "fuzzsupport.h"

#include "Platform/linux/linuxintegritycheck.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QTemporaryDir>

using namespace Platform;

namespace {

const QString unitName = QStringLiteral("carmadel.service");

// A process of its own without code or folders to find: only the unit is.
struct Fixture
{
    QTemporaryDir root;
    Fixture()
    {
        FUZZ_CHECK(QDir(root.path()).mkdir(QStringLiteral("proc")));
        Fuzz::writeFile(root.filePath(QStringLiteral("proc/environ")), "HOME=/home/lan");
        Fuzz::writeFile(root.filePath(QStringLiteral("carmadel.service")), "[Service]\nExecStart=/opt/carmadel\n");
    }
    QString unitPath() const { return root.filePath(QStringLiteral("carmadel.service")); }
};

const Fixture &fixture()
{
    static const Fixture made;
    return made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Fuzz::DBusStandIn &service = Fuzz::DBusStandIn::instance();
    const Fixture &made = fixture();
    // One serves the whole run, as one serves the agent all its life.
    static LinuxIntegrityCheck check(
        {{unitName, made.unitPath(), QStringLiteral("[Service]\nExecStart=/opt/carmadel\n")},
         QStringLiteral("/home/lan"),
         1000,
         made.root.filePath(QStringLiteral("proc")),
         made.root.filePath(QStringLiteral("ld.so.preload"))},
        service.client(), ProgramFiles(made.root.path(), 65534), {});
    service.answerWith(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const QStringList found = QCoro::waitFor(check.findings());

    FUZZ_CHECK(!service.calls().isEmpty() && service.calls().constFirst().member() == QLatin1String("LoadUnit"));
    const auto unitPath = Fuzz::firstValue<QDBusObjectPath>(service.answers().constFirst(), true);
    if (!unitPath) {
        FUZZ_CHECK(service.calls().size() == 1 && found.isEmpty());
        return 0;
    }
    FUZZ_CHECK(service.calls().size() == 2);
    const QDBusMessage &read = service.calls().at(1);
    FUZZ_CHECK(read.member() == QLatin1String("GetAll") && read.path() == unitPath->path());
    const auto unit = Fuzz::firstValue<QVariantMap>(service.answers().at(1), true);
    // The state is read as text, whatever type it came as.
    if (!unit || unit->value(QStringLiteral("LoadState")).toString() != QLatin1String("loaded")) {
        FUZZ_CHECK(found.isEmpty());
        return 0;
    }
    // At most one finding on the unit's file and one on its reload, and one
    // for each drop-in listed, which it names.
    const QStringList dropIns = unit->value(QStringLiteral("DropInPaths")).toStringList();
    const qsizetype most = 2 + dropIns.size();
    FUZZ_CHECK(found.size() <= most);
    for (const QString &finding : found)
        FUZZ_CHECK(finding.contains(unitName) || finding.contains(made.unitPath()));
    const QString fragment = unit->value(QStringLiteral("FragmentPath")).toString();
    FUZZ_CHECK((fragment == made.unitPath()) == !found.join(u'\n').contains(QStringLiteral("được nạp từ")));
    return 0;
}
