// A generic plugin of the tests' own: a process that loads it leaves the
// file that CARMADEL_TEST_PLUGIN_MARKER names.
#include <QGenericPlugin>

#include <cstdio>
#include <cstdlib>

namespace {

// Runs when the library is loaded, before Qt asks the plugin for anything.
[[gnu::constructor]] void markLoaded()
{
    if (const char *marker = std::getenv("CARMADEL_TEST_PLUGIN_MARKER")) {
        if (FILE *file = std::fopen(marker, "w"))
            std::fclose(file);
    }
}

} // namespace

class MarkerPlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "markerplugin.json")
public:
    QObject *create(const QString &, const QString &) override { return nullptr; }
};

#include "markerplugin.moc"
