#pragma once

#include "ParentViews/samplefamily.h"

#include "uisnapshots.h"

#include <QString>
#include <QStringList>

class LoginView;
class Scheduler;

// The snapshot job's pictures with the parent console's real screens and
// sheets over a sample family.
namespace ParentSnapshots {

// The sample family and how each shot is staged on it: the parent screens
// come from the sample, the other screens and the gate sheet from `others`.
class Stage
{
public:
    Stage(Scheduler &scheduler, const RootView::Factories &others);
    Stage(const Stage &) = delete;
    Stage &operator=(const Stage &) = delete;

    const RootView::Factories &factories() const { return m_factories; }
    const UiSnapshots::Staging &staging() const { return m_staging; }

private:
    QWidget *open(const UiSnapshots::Shot &shot, RootView &view);
    QWidget *openOnLogin(const QString &name, LoginView &login, RootView &view);

    Scheduler &m_scheduler;
    SampleConsole m_console;
    SampleApp m_app;
    RootView::Factories m_factories;
    UiSnapshots::Staging m_staging;
};

// Writes every shot into `folder`, in the stored language; returns the
// files written.
QStringList render(const QString &folder, Scheduler &scheduler, const RootView::Factories &others = {});

} // namespace ParentSnapshots
