/*
 * Builds the home screen: a sidebar with devices, family pages, settings and a footer, beside a
 * column that shows the selected page under a message bar. A click on a page row goes to
 * ParentHomeModel, whose changed() queues one refresh of list, footer and detail, so the widgets
 * follow the model and not the click. Settings buttons ask HomeFlows for a sheet; presentSheet()
 * shows the wanted one, one at a time, and tells HomeFlows when it has closed. The detail page is
 * kept until its key changes, which preserves what has been typed there.
 */
#include "parenthomeview.h"

#include "consoleapp.h"
#include "devicedetailview.h"
#include "parentconsole.h"
#include "parentsheets.h"
#include "requestsview.h"
#include "screentext.h"
#include "viewkit.h"

#include "UI/brand.h"
#include "UI/cmicon.h"
#include "UI/mascot.h"
#include "UI/onlinedot.h"
#include "UI/pill.h"
#include "rules/settingsmenu.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

using ScreenText::text;

namespace {

// Item data that makes a row lead to a page. Rows without kindRole, such as headings and settings,
// are ignored on a click.
constexpr int kindRole = Qt::UserRole;
constexpr int idRole = Qt::UserRole + 1;

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    ViewKit::setColor(line, Brand::line);
    return line;
}

// An icon and a title, as the sidebar's labels show them.
QWidget *iconLabel(const QString &symbol, const QString &title, QHBoxLayout *&row)
{
    auto *widget = new QWidget;
    // The layout goes back through row so that the caller can add a count, a switch or a menu
    // after the title.
    row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(8);
    auto *icon = CmIcon::fromSymbol(symbol, 18);
    icon->setColor(Brand::ink);
    row->addWidget(icon);
    row->addWidget(ViewKit::label(title, 13, QFont::Normal, Brand::ink));
    return widget;
}

// Names the page that should be on screen, for refreshDetail() to compare. Device d7 gives
// "device:d7" while it is listed and "none" once it is gone, the same key as no selection, so both
// show the placeholder.
QString sectionKey(const std::optional<ParentSection> &section, bool deviceListed)
{
    if (!section)
        return QStringLiteral("none");
    switch (section->kind) {
    case ParentSection::Kind::requests:
        return QStringLiteral("requests");
    case ParentSection::Kind::history:
        return QStringLiteral("history");
    case ParentSection::Kind::device:
        return deviceListed ? QStringLiteral("device:") + section->deviceId : QStringLiteral("none");
    }
    return {};
}

} // namespace

ParentHomeView::ParentHomeView(ParentConsole &console, ConsoleApp &app, QWidget *parent)
    : QWidget(parent)
    , m_console(console)
    , m_app(app)
    , m_model(console, app)
    , m_flows(console, app)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->addWidget(buildSidebar());
    m_splitter->addWidget(buildDetailColumn());
    // On a resize the sidebar keeps its width and the detail column takes the difference.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({sidebarIdeal, 10'000});
    layout->addWidget(m_splitter);

    // Rebuilds wait for the event loop: a click in the list must not delete
    // the row it came from.
    connect(&m_model, &ParentHomeModel::changed, this, [this] {
        // Several changes before the event loop runs make one refresh; the flag drops before the
        // rebuild so that a later change queues a new one.
        if (std::exchange(m_listQueued, true))
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_listQueued = false;
                rebuildList();
                refreshFooter();
                refreshDetail();
            },
            Qt::QueuedConnection);
    });
    connect(&console, &ParentConsole::bannerChanged, this, &ParentHomeView::refreshMessage);
    // Queued as well: presentSheet() then reads the state HomeFlows has settled on, and does not
    // open or close a sheet in the middle of the call that changed it.
    connect(&m_flows, &HomeFlows::changed, this, &ParentHomeView::presentSheet, Qt::QueuedConnection);
    // The connections bring nothing until something changes, so the first fill is done by hand;
    // without refreshMessage() an empty message bar would show.
    rebuildList();
    refreshFooter();
    refreshMessage();
    refreshDetail();
}

QWidget *ParentHomeView::buildSidebar()
{
    m_sidebar = new QWidget;
    m_sidebar->setMinimumWidth(sidebarMinimum);
    m_sidebar->setMaximumWidth(sidebarMaximum);
    auto *column = new QVBoxLayout(m_sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget;
    auto *lines = new QVBoxLayout(header);
    lines->setContentsMargins(14, 12, 14, 10);
    lines->setSpacing(4);
    m_familyTitle = ViewKit::label({}, 15, QFont::Bold, Brand::ink, true);
    m_parentLine = ViewKit::label({}, 12, QFont::Normal, Brand::muted);
    lines->addWidget(m_familyTitle);
    lines->addWidget(m_parentLine);
    column->addWidget(header);
    column->addWidget(divider());

    m_list = new QListWidget;
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_list, 1);
    // itemClicked comes from a click on a row and not from the selection that rebuildList() sets,
    // so a rebuild cannot choose a page by itself.
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const QVariant kind = item->data(kindRole);
        if (!kind.isValid())
            return;
        m_model.select({ParentSection::Kind(kind.toInt()), item->data(idRole).toString()});
    });
    column->addWidget(divider());

    auto *footer = new QWidget;
    ViewKit::setBackground(footer, Brand::withOpacity(Brand::paper, 0.6));
    auto *footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(14, 10, 14, 10);
    footerColumn->setSpacing(8);
    auto *live = new QHBoxLayout;
    live->setSpacing(6);
    m_liveDot = new OnlineDot(false);
    m_liveText = ViewKit::label({}, 12, QFont::Normal, Brand::muted);
    live->addWidget(m_liveDot);
    live->addWidget(m_liveText, 1);
    footerColumn->addLayout(live);
    auto *signOut = ViewKit::linkButton(text("common.sign_out"), 13, QFont::Normal, Brand::coralDark);
    ViewKit::setIcon(signOut, QStringLiteral("rectangle.portrait.and.arrow.right"), 18, Brand::coralDark);
    signOut->setStyleSheet(QStringLiteral("text-align: left"));
    footerColumn->addWidget(signOut);
    connect(signOut, &QPushButton::clicked, this, &ParentHomeView::confirmSignOut);
    column->addWidget(footer);
    return m_sidebar;
}

QWidget *ParentHomeView::buildDetailColumn()
{
    auto *column = new QWidget;
    ViewKit::setBackground(column, Brand::cream);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_messageBar = new QWidget;
    ViewKit::setBackground(m_messageBar, Brand::mint);
    auto *bar = new QHBoxLayout(m_messageBar);
    bar->setContentsMargins(12, 12, 12, 12);
    m_message = ViewKit::label({}, 13, QFont::Normal, Brand::ink, true);
    auto *close = ViewKit::linkButton(text("common.close"), 13, QFont::Normal, Brand::ink);
    bar->addWidget(m_message, 1);
    bar->addWidget(close);
    // The click only reaches the model; the bar disappears when refreshMessage() finds no banner.
    connect(close, &QPushButton::clicked, &m_model, &ParentHomeModel::closeBanner);
    layout->addWidget(m_messageBar);

    // An empty slot below the bar; refreshDetail() puts the current page in it.
    m_detailLayout = new QVBoxLayout;
    m_detailLayout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_detailLayout, 1);
    return column;
}

void ParentHomeView::rebuildList()
{
    m_familyTitle->setText(m_model.familyTitle());
    m_parentLine->setText(m_model.parentLine().value_or(QString()));
    m_parentLine->setVisible(m_model.parentLine().has_value());

    // Clearing and selecting again would otherwise send the list's selection signals for changes
    // the parent did not make.
    QSignalBlocker blocker(m_list);
    m_list->clear();
    const auto addHeader = [this](const QString &title) {
        // Passing m_list to the constructor appends the item, so the rows stand in the order of
        // these calls. NoItemFlags keeps a heading from being selected.
        auto *item = new QListWidgetItem(title, m_list);
        item->setFlags(Qt::NoItemFlags);
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
        item->setForeground(Brand::muted);
    };
    // A row without a section is enabled but not selectable and carries no kindRole, as with the
    // line shown when there are no devices.
    const auto addRow = [this](QWidget *widget, std::optional<ParentSection> section) {
        auto *item = new QListWidgetItem(m_list);
        item->setFlags(section ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled);
        if (section) {
            item->setData(kindRole, int(section->kind));
            item->setData(idRole, section->deviceId);
            // clear() dropped the list's own selection, so the row that matches the model's
            // section is marked again.
            if (m_model.selection() == section)
                item->setSelected(true);
        }
        // An item does not take its height from the widget put on it, so the hint has to be
        // copied. It is read once: a widget must be complete before addRow() gets it.
        item->setSizeHint(widget->sizeHint());
        m_list->setItemWidget(item, widget);
    };

    addHeader(text("home.devices"));
    const QList<FamilyDevice> devices = m_model.devices();
    for (const FamilyDevice &device : devices) {
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(4, 3, 4, 3);
        layout->setSpacing(10);
        layout->addWidget(new OnlineDot(device.liveOnline));
        auto *lines = new QVBoxLayout;
        lines->setSpacing(2);
        auto *nameRow = new QHBoxLayout;
        nameRow->setSpacing(6);
        nameRow->addWidget(ViewKit::label(device.name, 13, QFont::DemiBold, Brand::ink));
        if (m_model.isThisComputer(device))
            nameRow->addWidget(new Pill(text("device.this_tag"), Brand::green));
        nameRow->addStretch();
        lines->addLayout(nameRow);
        lines->addWidget(ViewKit::label(ParentHomeModel::shortStatus(device), 11, QFont::Normal, Brand::muted));
        layout->addLayout(lines, 1);
        addRow(row, ParentSection::device(device.id));
    }
    if (devices.isEmpty())
        addRow(ViewKit::label(text("home.no_devices"), 13, QFont::Normal, Brand::muted), std::nullopt);

    addHeader(text("home.family"));
    QHBoxLayout *requestsRow = nullptr;
    QWidget *requests = iconLabel(QStringLiteral("hand.raised"), text("home.requests"), requestsRow);
    // The stretch pushes the count to the right edge; three requests show "3", and zero shows no
    // pill.
    requestsRow->addStretch();
    if (m_model.requestCount() > 0)
        requestsRow->addWidget(new Pill(QString::number(m_model.requestCount()), Brand::coral));
    addRow(requests, ParentSection::requests());
    QHBoxLayout *historyRow = nullptr;
    addRow(iconLabel(QStringLiteral("clock.arrow.circlepath"), text("home.history"), historyRow),
           ParentSection::history());

    addHeader(text("settings.title"));
    addSettingsRows();
}

void ParentHomeView::addSettingsRows()
{
    // These rows carry no section, so clicking them does not change the page; the button or
    // control inside does the work.
    const auto addWidget = [this](QWidget *widget) {
        auto *item = new QListWidgetItem(m_list);
        item->setFlags(Qt::ItemIsEnabled);
        item->setSizeHint(widget->sizeHint());
        m_list->setItemWidget(item, widget);
    };
    const auto button = [&](const char *key, const char *symbol, HomeFlows::Sheet sheet) {
        auto *row = ViewKit::linkButton(text(key), 13, QFont::Normal, Brand::ink);
        ViewKit::setIcon(row, QString::fromLatin1(symbol), 18, Brand::ink);
        row->setStyleSheet(QStringLiteral("text-align: left; padding: 2px 0"));
        connect(row, &QPushButton::clicked, &m_flows, [this, sheet] { m_flows.open(sheet); });
        addWidget(row);
    };
    using Item = SettingsMenu::Item;
    // The order on screen is that of SettingsMenu::items, not that of the cases. An entry without
    // a case adds no row.
    for (const Item entry : SettingsMenu::items) {
        switch (entry) {
        case Item::addDevice:
            button("add.title", "plus.circle", HomeFlows::Sheet::addDevice);
            break;
        case Item::signedInDevices:
            button("settings.signed_in_devices", "laptopcomputer.and.iphone", HomeFlows::Sheet::sessions);
            break;
        case Item::manageApps:
            button("apps.manage", "square.grid.2x2", HomeFlows::Sheet::localAppPin);
            break;
        case Item::parentPin:
            button("settings.parent_pin", "lock", HomeFlows::Sheet::parentPin);
            break;
        case Item::rememberLogin: {
            QHBoxLayout *row = nullptr;
            QWidget *widget = iconLabel(QStringLiteral("key"), text("settings.remember_login"), row);
            auto *toggle = new QCheckBox;
            // Set before the connect below, so showing the current choice does not write it back.
            toggle->setChecked(m_model.rememberSession());
            row->addStretch();
            row->addWidget(toggle);
            widget->setToolTip(text("settings.remember_login_hint"));
            connect(toggle, &QCheckBox::toggled, &m_model, &ParentHomeModel::setRememberSession);
            addWidget(widget);
            break;
        }
        case Item::language: {
            QHBoxLayout *row = nullptr;
            QWidget *widget = iconLabel(QStringLiteral("globe"), text("settings.language"), row);
            auto *menu = new QComboBox;
            for (const auto &[choice, label] : m_model.languageOptions())
                menu->addItem(label, choice);
            // findData() answers -1 for a choice that is not in the menu; qMax() then picks entry
            // 0.
            menu->setCurrentIndex(qMax(0, menu->findData(m_model.languageChoice())));
            row->addStretch();
            row->addWidget(menu);
            // A new language rebuilds the screens: the choice is applied once
            // the menu's own signal has returned.
            connect(
                menu, &QComboBox::activated, this,
                [this, choices = m_model.languageOptions()](int index) {
                    // choices is the copy taken when the menu was built, so index means the entry
                    // the parent saw; value() gives a default pair for an index out of range
                    // instead of failing.
                    m_model.chooseLanguage(choices.value(index).first);
                },
                Qt::QueuedConnection);
            addWidget(widget);
            break;
        }
        }
    }
}

void ParentHomeView::refreshFooter()
{
    auto *dot = new OnlineDot(m_model.live());
    // replaceWidget() also searches nested layouts, where the dot sits, and returns the old layout
    // item, which the caller owns and must delete. The old dot is not deleted with it, hence the
    // separate delete below.
    delete m_liveDot->parentWidget()->layout()->replaceWidget(m_liveDot, dot);
    delete m_liveDot;
    m_liveDot = dot;
    m_liveText->setText(m_model.liveText());
}

void ParentHomeView::refreshMessage()
{
    const auto banner = m_console.banner();
    m_message->setText(banner.value_or(QString()));
    m_messageBar->setVisible(banner.has_value());
}

void ParentHomeView::refreshDetail()
{
    const std::optional<FamilyDevice> device = m_model.selectedDevice();
    const QString key = sectionKey(m_model.selection(), device.has_value());
    // Another device has another key and gets a new page; a newer record of the same device goes
    // through setDevice(). If the shown device d7 leaves the list, the key changes from
    // "device:d7" to "none" and the page is replaced.
    if (m_detail && key == m_detailKey) {
        // The same device keeps its screen and form state.
        if (auto *detail = qobject_cast<DeviceDetailView *>(m_detail.data()); detail && device)
            detail->setDevice(*device);
        return;
    }
    m_detailKey = key;
    // Deleting the page also takes it out of the layout. After the first fill this runs from the
    // queued refresh, not inside a click on that page.
    delete m_detail;
    QWidget *content = nullptr;
    if (key == u"requests")
        content = new RequestsView(m_console);
    else if (key == u"history")
        content = new HistoryView(m_console);
    else if (device)
        content = new DeviceDetailView(m_console, m_app, *device);
    else {
        content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setSpacing(12);
        column->addStretch();
        column->addWidget(new Mascot(64), 0, Qt::AlignHCenter);
        column->addWidget(ViewKit::label(text("home.pick_device"), 13, QFont::Normal, Brand::muted), 0,
                          Qt::AlignHCenter);
        column->addStretch();
    }
    m_detail = content;
    m_detailLayout->addWidget(content);
}

QDialog *ParentHomeView::localAppPickerSheet()
{
    auto *sheet = new QDialog(this);
    // The picker's callback may come after the sheet has been destroyed; the QPointer is then null
    // and the call does nothing.
    const QPointer<QDialog> guard(sheet);
    QWidget *picker = m_app.makeLocalAppPicker([guard] {
        if (guard)
            guard->accept();
    });
    // Without a picker there is nothing to show: the unused sheet is deleted here, and
    // presentSheet() treats nullptr as a dismissal.
    if (!picker) {
        delete sheet;
        return nullptr;
    }
    sheet->setFixedSize(520, 560);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(picker);
    return sheet;
}

void ParentHomeView::confirmSignOut()
{
    auto *dialog = new QMessageBox(QMessageBox::NoIcon, text("home.signout_q"), text("home.signout_q"),
                                   QMessageBox::NoButton, this);
    dialog->setTextFormat(Qt::PlainText);
    dialog->setInformativeText(text("home.signout_body"));
    QPushButton *signOut = dialog->addButton(text("common.sign_out"), QMessageBox::DestructiveRole);
    // As the only button with RejectRole it is also what Escape presses; nothing is connected to
    // it, so the box just closes.
    dialog->addButton(text("common.cancel"), QMessageBox::RejectRole);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Queued, so the sign-out starts after the click in the box has been handled in full.
    connect(signOut, &QPushButton::clicked, &m_model, &ParentHomeModel::signOut, Qt::QueuedConnection);
    dialog->open();
}

void ParentHomeView::presentSheet()
{
    const HomeFlows::Sheet wanted = m_flows.shown();
    // A lend request has to replace the open sheet. Closing it emits finished(), which clears
    // m_sheet and queues dismissed(); HomeFlows can then ask for the next sheet, and a later call
    // here opens it.
    if (m_flows.lendRequested() && m_sheet) {
        m_sheet->close();
        return;
    }
    // One sheet at a time: while one is open, another wanted sheet is not shown.
    if (wanted == HomeFlows::Sheet::none || m_sheet)
        return;
    QDialog *sheet = makeSheet(wanted);
    if (!sheet) {
        m_flows.dismissed();
        return;
    }
    m_sheet = sheet;
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // A closed sheet no longer counts as shown, even before it is deleted.
    connect(sheet, &QDialog::finished, this, [this] { m_sheet = nullptr; });
    // The dismissal runs after the sheet has finished closing, so a flag a
    // sheet set on its way out is seen.
    connect(sheet, &QDialog::finished, &m_flows, &HomeFlows::dismissed, Qt::QueuedConnection);
    sheet->open();
}

QDialog *ParentHomeView::makeSheet(HomeFlows::Sheet sheet)
{
    switch (sheet) {
    case HomeFlows::Sheet::addDevice: {
        auto *add = new AddDeviceSheet(m_console, this);
        connect(&add->model(), &AddDeviceModel::thisDeviceChosen, &m_flows, &HomeFlows::chooseThisDevice);
        return add;
    }
    case HomeFlows::Sheet::sessions:
        return new SignedInDevicesSheet(m_console, this);
    // Both need the PIN first and report it to the same pinVerified(), which is not told by this
    // connection which of the two it was. Only lending explains itself with a hint.
    case HomeFlows::Sheet::lendPin:
    case HomeFlows::Sheet::localAppPin: {
        const std::optional<QString> hint
            = sheet == HomeFlows::Sheet::lendPin ? std::optional(text("add.lend_pin_hint")) : std::nullopt;
        auto *pin = new UserPinSheet(m_console, hint, true, this);
        connect(pin, &UserPinSheet::verified, &m_flows, &HomeFlows::pinVerified);
        return pin;
    }
    case HomeFlows::Sheet::parentPin:
        // verified() is not connected for this sheet, so a PIN entered here starts no further step
        // in HomeFlows.
        return new UserPinSheet(m_console, std::nullopt, false, this);
    case HomeFlows::Sheet::localAppPicker:
        return localAppPickerSheet();
    case HomeFlows::Sheet::none:
        break;
    }
    return nullptr;
}
