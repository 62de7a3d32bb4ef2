#include "devicedetailview.h"

#include "parentconsole.h"
#include "requestsview.h"
#include "viewkit.h"

#include "UI/brand.h"
#include "UI/card.h"
#include "UI/cmicon.h"
#include "UI/pill.h"
#include "texts/mactext.h"
#include "texts/vietlabels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

DeviceDetailView::DeviceDetailView(ParentConsole &console, ConsoleApp &, Scheduler &, const FamilyDevice &device,
                                   QWidget *parent)
    : QWidget(parent)
    , m_console(console)
    , m_device(device)
{
    QVBoxLayout *content = nullptr;
    titledScrollPage(QString(), content, this);
    m_column = content;
    connect(&console, &ParentConsole::stateChanged, this, &DeviceDetailView::rebuild, Qt::QueuedConnection);
    rebuild();
}

QString DeviceDetailView::platformSymbol(const QString &platform)
{
    if (platform == u"macOS")
        return QStringLiteral("laptopcomputer");
    if (platform == u"Windows")
        return QStringLiteral("desktopcomputer");
    if (platform == u"iOS")
        return QStringLiteral("iphone");
    if (platform == u"Android_TV")
        return QStringLiteral("tv");
    return QStringLiteral("smartphone");
}

void DeviceDetailView::setDevice(const FamilyDevice &device)
{
    if (device == m_device)
        return;
    m_device = device;
    rebuild();
}

void DeviceDetailView::rebuild()
{
    ViewKit::clear(m_column);

    auto *header = new QHBoxLayout;
    header->setSpacing(14);
    auto *icon = CmIcon::fromSymbol(platformSymbol(m_device.platform), 30);
    icon->setColor(Brand::green);
    header->addWidget(icon);
    auto *names = new QVBoxLayout;
    names->setSpacing(4);
    names->addWidget(ViewKit::label(m_device.name, 24, QFont::Bold, Brand::ink));
    auto *platformRow = new QHBoxLayout;
    platformRow->setSpacing(8);
    platformRow->addWidget(ViewKit::label(VietLabels::platform(m_device.platform), 13, QFont::Normal, Brand::muted));
    platformRow->addWidget(m_device.liveOnline ? new Pill(MacText::t(QStringLiteral("device.online")), Brand::green)
                                               : new Pill(MacText::t(QStringLiteral("device.offline")), Qt::gray));
    platformRow->addStretch();
    names->addLayout(platformRow);
    header->addLayout(names, 1);
    m_column->addLayout(header);

    auto *recent = new QWidget;
    auto *rows = new QVBoxLayout(recent);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    rows->addWidget(ViewKit::label(MacText::t(QStringLiteral("device.recent")), 15, QFont::DemiBold, Brand::ink));
    int shown = 0;
    for (const CommandHistoryItem &item : m_console.history()) {
        if (item.targetDeviceId != m_device.id)
            continue;
        rows->addWidget(new HistoryRow(item, std::nullopt));
        if (++shown == recentCount)
            break;
    }
    if (shown == 0)
        rows->addWidget(
            ViewKit::label(MacText::t(QStringLiteral("device.no_activity")), 13, QFont::Normal, Brand::muted));
    m_column->addWidget(new Card(recent, 20));
}
