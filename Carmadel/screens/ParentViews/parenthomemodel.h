#pragma once

#include "parentsection.h"

#include "rules/familydevice.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class ConsoleApp;
class ParentConsole;

// The parent home's sidebar and detail choice: the header lines, the device
// rows with their one-line status, the requests count, the live line, the
// settings switch and language menu, and the selection, which starts on the
// first device and is kept while the lists are rebuilt: a device that leaves
// the list keeps its selection and comes back with its detail.
class ParentHomeModel : public QObject
{
    Q_OBJECT

public:
    ParentHomeModel(ParentConsole &console, ConsoleApp &app, QObject *parent = nullptr);

    // The one-line status of a device row.
    static QString shortStatus(const FamilyDevice &device);

    QString familyTitle() const;
    // The parent's name under the family's, when there is one.
    std::optional<QString> parentLine() const;
    QList<FamilyDevice> devices() const;
    bool isThisComputer(const FamilyDevice &device) const;
    int requestCount() const;
    bool live() const;
    QString liveText() const;

    std::optional<ParentSection> selection() const { return m_selection; }
    void select(const ParentSection &section);
    // The device the detail column shows: the selected one while it is listed.
    std::optional<FamilyDevice> selectedDevice() const;

    // Settings rows.
    bool rememberSession() const;
    void setRememberSession(bool remember);
    // The language choices in menu order with their labels in the current language.
    QList<std::pair<QString, QString>> languageOptions() const;
    QString languageChoice() const;
    void chooseLanguage(const QString &choice);

    void closeBanner();
    void signOut();

Q_SIGNALS:
    // The sidebar's contents or the selection changed.
    void changed();

private:
    void consoleChanged();
    void selectFirstWhenNone();

    ParentConsole &m_console;
    ConsoleApp &m_app;
    std::optional<ParentSection> m_selection;
    QStringList m_deviceIds;
};
