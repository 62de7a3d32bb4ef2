/*
 * Lays out the parent home as a sidebar and a detail column, and runs the sheets opened from its
 * settings. Changes of ParentHomeModel refresh the list, the footer and the detail; a row chosen
 * in the list goes to the model first and reaches the detail through that same signal. Sheets have
 * a loop of their own: HomeFlows says which one is wanted, presentSheet() creates and shows it,
 * and its dismissal goes back to HomeFlows, which may then ask for the next. The banner comes
 * straight from the console.
 */
#include "parenthomeview.h"

#include "ChildViews/childapppicker.h"
#include "Ports/consoleapp.h"
#include "Ports/parentconsole.h"
#include "UI/screentext.h"
#include "UI/viewkit.h"
#include "devicedetailview.h"
#include "parentsheets.h"
#include "requestsview.h"

#include "sidebarcolumn.h"
#include "sidebardelegate.h"
#include "sidebarmodel.h"

#include "UI/brand.h"
#include "UI/cmicon.h"
#include "UI/confirmation.h"
#include "UI/languagepill.h"
#include "UI/linkbutton.h"
#include "UI/mascot.h"
#include "UI/onlinedot.h"
#include "UI/pill.h"
#include "UI/scrollbar.h"
#include "UI/textlabel.h"
#include "UI/theme.h"
#include "UI/toggleswitch.h"
#include "rules/settingsmenu.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

using ScreenText::text;

namespace {

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    ViewKit::setColor(line, Brand::line);
    return line;
}

// A settings row that is not a button: an icon, a title and a control. Its
// icon lines up with the icons of the button rows.
QHBoxLayout *settingsRow(QWidget *owner, const QString &symbol, const QString &title)
{
    auto *row = new QHBoxLayout(owner);
    // No right margin, so a control added to the row ends flush with its edge.
    row->setContentsMargins(Theme::linkPadding, Theme::settingsRowPadding, 0, Theme::settingsRowPadding);
    row->setSpacing(Theme::smallSpacing);
    auto *icon = CmIcon::fromSymbol(symbol, Theme::iconSize);
    icon->setColor(Brand::ink);
    row->addWidget(icon);
    // The title takes the spare width, which pushes a control the caller adds afterwards to the
    // right end.
    row->addWidget(new TextLabel(title, Theme::TextStyle::body, Brand::ink), 1);
    return row;
}

// Names the page the detail column should show; refreshDetail() rebuilds the page only when this
// name changes. A selected device "a1" gives "device:a1" while it is listed and "none" once it is
// not, the same as no selection at all. The prefix keeps a device id from being mistaken for the
// name of another page.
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
    // Dragging the handle stops at a column's minimum width instead of hiding the column.
    m_splitter->setChildrenCollapsible(false);
    m_splitter->addWidget(buildSidebar());
    m_splitter->addWidget(buildDetailColumn());
    // When the window is resized, the extra width goes to the detail column and the sidebar keeps
    // its own.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    // Starting sizes only: the sidebar's minimum and maximum width still bound the result.
    m_splitter->setSizes({sidebarIdeal, 10'000});
    layout->addWidget(m_splitter);

    // Everything is built once; a change updates it in place.
    connect(&m_model, &ParentHomeModel::changed, this, [this] {
        refreshList();
        refreshFooter();
        refreshDetail();
    });
    connect(&console, &ParentConsole::bannerChanged, this, &ParentHomeView::refreshMessage);
    // Queued, so that the HomeFlows method that emitted has returned before presentSheet() closes
    // a sheet or calls dismissed(), which emits changed again. The wanted sheet is read when the
    // call runs, so several queued calls do no harm: once a sheet is up, the later ones return
    // early.
    connect(&m_flows, &HomeFlows::changed, this, &ParentHomeView::presentSheet, Qt::QueuedConnection);
    // The dismissal runs after the sheet has finished closing, so a flag a
    // sheet set on its way out is seen.
    connect(&m_sheets, &SheetPresenter::dismissed, &m_flows, &HomeFlows::dismissed);
    // Draws the first state. These calls need the widgets from buildSidebar() and
    // buildDetailColumn(), so they come last.
    refreshList();
    refreshFooter();
    refreshMessage();
    refreshDetail();
}

QWidget *ParentHomeView::buildSidebar()
{
    m_sidebar = new QWidget;
    ViewKit::setBackground(m_sidebar, Brand::paper);
    m_sidebar->setMinimumWidth(sidebarMinimum);
    m_sidebar->setMaximumWidth(sidebarMaximum);
    auto *column = new QVBoxLayout(m_sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget;
    auto *lines = new QVBoxLayout(header);
    lines->setContentsMargins(Theme::sidebarPadding, Theme::sidebarPadding, Theme::sidebarPadding, Theme::stackSpacing);
    lines->setSpacing(Theme::titleLineSpacing);
    m_familyTitle = new TextLabel({}, Theme::TextStyle::headline, Brand::ink);
    m_parentLine = new TextLabel({}, Theme::TextStyle::footnote, Brand::muted);
    lines->addWidget(m_familyTitle);
    lines->addWidget(m_parentLine);
    column->addWidget(header);
    column->addWidget(divider());

    m_rows = new SidebarModel(m_model, this);
    auto *list = new SidebarList;
    m_list = list;
    m_list->setModel(m_rows);
    m_list->setItemDelegate(new SidebarDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBar::install(m_list);
    m_list->setAccessibleName(text("home.family"));
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setMouseTracking(true);
    // Neither the list nor its viewport fills its background, so the sidebar's colour shows
    // through behind the rows.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    // Arrow keys and clicks move the current row; the detail follows it.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
        // The row is -1 when nothing is current. A row that yields no section leaves the model's
        // selection as it was.
        if (const auto section = m_rows->section(current.row()))
            m_model.select(*section);
    });
    column->addWidget(new SidebarColumn(list, buildSettings()), 1);
    column->addWidget(divider());

    auto *footer = new QWidget;
    ViewKit::setBackground(footer, Brand::withOpacity(Brand::paper, 0.6));
    auto *footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(Theme::sidebarPadding, Theme::stackSpacing, Theme::sidebarPadding,
                                     Theme::stackSpacing);
    footerColumn->setSpacing(Theme::tightSpacing);
    auto *live = new QHBoxLayout;
    live->setSpacing(Theme::smallSpacing);
    m_liveDot = new OnlineDot(false);
    m_liveText = new TextLabel({}, Theme::TextStyle::footnote, Brand::muted);
    live->addWidget(m_liveDot);
    live->addWidget(m_liveText, 1);
    footerColumn->addLayout(live);
    auto *signOut = new LinkButton(text("common.sign_out"), QStringLiteral("rectangle.portrait.and.arrow.right"),
                                   Brand::coralDark, nullptr, true);
    footerColumn->addWidget(signOut);
    connect(signOut, &QAbstractButton::clicked, this, &ParentHomeView::confirmSignOut);
    column->addWidget(footer);
    return m_sidebar;
}

// Creates the message bar and an empty layout under it. The page itself is put there by
// refreshDetail(), so the bar survives every change of page.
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
    bar->setContentsMargins(Theme::rowPadding, Theme::rowPadding, Theme::rowPadding, Theme::rowPadding);
    m_message = new TextLabel(QString(), Theme::TextStyle::body, Brand::ink);
    auto *close = ViewKit::linkButton(text("common.close"), Theme::TextStyle::body, Brand::ink);
    bar->addWidget(m_message, 1);
    bar->addWidget(close);
    connect(close, &QAbstractButton::clicked, &m_model, &ParentHomeModel::closeBanner);
    layout->addWidget(m_messageBar);

    m_detailLayout = new QVBoxLayout;
    m_detailLayout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_detailLayout, 1);
    return column;
}

// Brings the header and the rows up to date, then makes the list's current row follow the model's
// selection. After a click the current row already matches when this runs, so the block below is
// skipped.
void ParentHomeView::refreshList()
{
    m_familyTitle->setText(m_model.familyTitle());
    m_parentLine->showText(m_model.parentLine());
    m_rows->refresh();
    const int selected = m_model.selection() ? m_rows->row(*m_model.selection()) : -1;
    // The second condition matters when nothing is to be selected: the current row may be -1
    // already, which would pass for a match, while a highlighted row could still be left over. So
    // the list is cleared every time in that case.
    if (selected != m_list->currentIndex().row() || selected < 0) {
        // This move comes from the model, so it must not go back to select() as if the user had
        // made it. Blocking the selection model also keeps the view itself from hearing of the
        // move, which is why the viewport is repainted by hand below.
        const QSignalBlocker blocker(m_list->selectionModel());
        if (selected < 0)
            m_list->selectionModel()->clear();
        else
            m_list->selectionModel()->setCurrentIndex(m_rows->index(selected), QItemSelectionModel::ClearAndSelect);
        m_list->viewport()->update();
    }
}

// Builds one row for each entry of SettingsMenu::items, in that order, so the order of the rows is
// changed there and not here. A new kind of entry needs its own case in the switch below, or it
// gets no row.
QWidget *ParentHomeView::buildSettings()
{
    auto *settings = new QWidget;
    auto *column = new QVBoxLayout(settings);
    column->setContentsMargins(Theme::sidebarPadding, Theme::tightSpacing, Theme::sidebarPadding, Theme::tightSpacing);
    column->setSpacing(Theme::settingsRowPadding);
    column->addWidget(new TextLabel(text("settings.title"), Theme::TextStyle::footnote, Brand::muted));
    // Captures by reference, which is fine because it is called only while this method runs. The
    // click handler inside it lives on with the row and therefore copies the sheet's value.
    const auto button = [&](const char *key, const char *symbol, HomeFlows::Sheet sheet) {
        auto *row = new LinkButton(text(key), QString::fromLatin1(symbol), Brand::ink, nullptr, true);
        // HomeFlows::open() ignores the request while it counts another sheet as shown, so a
        // second click opens nothing more.
        connect(row, &QAbstractButton::clicked, &m_flows, [this, sheet] { m_flows.open(sheet); });
        column->addWidget(row);
    };
    using Item = SettingsMenu::Item;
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
            auto *widget = new QWidget;
            QHBoxLayout *row = settingsRow(widget, QStringLiteral("key"), text("settings.remember_login"));
            auto *toggle = new ToggleSwitch;
            // Set before the signal is connected, so that showing the stored value is not taken
            // for a change made by the parent.
            toggle->setChecked(m_model.rememberSession());
            toggle->setAccessibleName(text("settings.remember_login"));
            row->addWidget(toggle);
            widget->setToolTip(text("settings.remember_login_hint"));
            connect(toggle, &QAbstractButton::toggled, &m_model, &ParentHomeModel::setRememberSession);
            column->addWidget(widget);
            break;
        }
        case Item::language: {
            auto *widget = new QWidget;
            auto *lines = new QVBoxLayout(widget);
            lines->setContentsMargins(0, 0, 0, 0);
            lines->setSpacing(0);
            auto *title = new QWidget;
            settingsRow(title, QStringLiteral("globe"), text("settings.language"));
            lines->addWidget(title);
            // The menu sits under its title, as wide as its longest choice:
            // the sidebar has no room for both on one line in every language.
            auto *menu = new LanguagePill;
            menu->setChoice(m_model.languageChoice());
            auto *menuRow = new QHBoxLayout;
            // The left margin adds up the padding, icon width and gap that settingsRow() uses, so
            // the menu starts exactly under the title's text.
            menuRow->setContentsMargins(Theme::linkPadding + Theme::iconSize + Theme::smallSpacing, 0, 0,
                                        Theme::settingsRowPadding);
            menuRow->addWidget(menu);
            menuRow->addStretch();
            lines->addLayout(menuRow);
            // A new language rebuilds the screens: the choice is applied once
            // the menu's own signal has returned.
            connect(
                menu, &LanguagePill::picked, this, [this](const QString &choice) { m_model.chooseLanguage(choice); },
                Qt::QueuedConnection);
            column->addWidget(widget);
            break;
        }
        }
    }
    // The rows stay together at the top when the settings have more room
    // than they need.
    column->addStretch();
    return settings;
}

void ParentHomeView::refreshFooter()
{
    m_liveDot->setOnline(m_model.live());
    m_liveText->setText(m_model.liveText());
}

void ParentHomeView::refreshMessage()
{
    const auto banner = m_console.banner();
    m_message->setText(banner.value_or(QString()));
    // Depends on whether there is a banner, not on its text: a banner holding an empty string
    // would still show the bar.
    m_messageBar->setVisible(banner.has_value());
}

// Shows the page for the current selection. As long as sectionKey() gives the same name the page
// stays, with what was typed in it, and a device page merely receives the newer record. Another
// name deletes the page and builds a new one. A device that leaves the list therefore gives way to
// the hint, and gets a freshly built page when it returns.
void ParentHomeView::refreshDetail()
{
    const std::optional<FamilyDevice> device = m_model.selectedDevice();
    const QString key = sectionKey(m_model.selection(), device.has_value());
    if (m_detail && key == m_detailKey) {
        // The same device keeps its screen and form state.
        if (auto *detail = qobject_cast<DeviceDetailView *>(m_detail.data()); detail && device)
            detail->setDevice(*device);
        return;
    }
    m_detailKey = key;
    // Deleted at once, so that the layout holds one page at a time; a destroyed widget leaves its
    // layout by itself. On the first call the pointer is null and nothing happens.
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
        column->setSpacing(Theme::spacing);
        column->addStretch();
        column->addWidget(new Mascot(64), 0, Qt::AlignHCenter);
        // The whole width, centred within it, and the height its wrapped
        // lines need there.
        auto *hint = new TextLabel(text("home.pick_device"), Theme::TextStyle::body, Brand::muted);
        hint->setAlignment(Qt::AlignHCenter);
        column->addWidget(hint);
        column->addStretch();
    }
    m_detail = content;
    m_detailLayout->addWidget(content);
}

// Returns null when the app has no picker agent to give; presentSheet() then ends the flow.
// Otherwise the agent is moved into the picker, and the layout makes the picker a child of the
// sheet, so both go when the sheet is deleted.
QDialog *ParentHomeView::localAppPickerSheet()
{
    std::unique_ptr<PickerAgent> agent = m_app.localPickerAgent();
    if (!agent)
        return nullptr;
    auto *sheet = new QDialog(this);
    // The picker's callback may come after the sheet is gone. The QPointer is null by then and the
    // call does nothing, where a plain pointer would dangle.
    const QPointer<QDialog> guard(sheet);
    auto *picker = new ChildAppPicker(std::move(agent), [guard] {
        if (guard)
            guard->accept();
    });
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(picker);
    // A sheet of fixed size, as the others: its usual size, or taller while
    // its content needs more (the suggestions come and go with the mode).
    ViewKit::frameAsSheet(sheet);
    ViewKit::nameSheet(sheet, text("apps.manage"));
    // Takes the larger value in each direction: a usual size of 500 by 600 against a minimum of
    // 480 by 650 would give 500 by 650. The hint is right only now that the picker is in the
    // layout.
    sheet->setFixedSize(QSize(Theme::pickerWidth, Theme::pickerHeight).expandedTo(sheet->minimumSizeHint()));
    ViewKit::keepHeightFitted(sheet, Theme::pickerHeight);
    return sheet;
}

void ParentHomeView::confirmSignOut()
{
    Confirmation::askSignOut(this, [this] { m_model.signOut(); });
}

// Brings the screen in line with HomeFlows and can be called at any time, because it acts only on
// a difference. In the lending flow it runs first for the add-device sheet, then to close that
// sheet, and again for the PIN sheet after the dismissal.
void ParentHomeView::presentSheet()
{
    const HomeFlows::Sheet wanted = m_flows.shown();
    // Checked first, because the add-device sheet is still both wanted and shown here, and the
    // next check would simply return. Closing it leads to HomeFlows::dismissed(), which clears the
    // request and asks for the PIN sheet.
    if (m_flows.lendRequested() && m_sheets.shown()) {
        m_sheets.shown()->close();
        return;
    }
    if (wanted == HomeFlows::Sheet::none || m_sheets.shown())
        return;
    QDialog *sheet = makeSheet(wanted);
    if (!sheet) {
        // No sheet will ever report its dismissal, so it is reported here. Otherwise HomeFlows
        // would go on counting this sheet as shown, and open() would refuse every later one.
        m_flows.dismissed();
        return;
    }
    m_sheets.present(sheet);
}

// Creates the dialog for a sheet without showing it, and connects those whose result a flow waits
// for. Null means there is nothing to show.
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
    case HomeFlows::Sheet::lendPin:
    case HomeFlows::Sheet::localAppPin: {
        const std::optional<QString> hint
            = sheet == HomeFlows::Sheet::lendPin ? std::optional(text("add.lend_pin_hint")) : std::nullopt;
        auto *pin = new UserPinSheet(m_console, hint, true, this);
        // This only records the success; the next step waits for the dismissal. A sheet closed
        // without a verified PIN leaves the record unset, and the flow ends there.
        connect(pin, &UserPinSheet::verified, &m_flows, &HomeFlows::pinVerified);
        return pin;
    }
    case HomeFlows::Sheet::parentPin:
        // Opened on its own and not as a step of a flow, so its verified signal is not connected.
        return new UserPinSheet(m_console, std::nullopt, false, this);
    case HomeFlows::Sheet::localAppPicker:
        return localAppPickerSheet();
    case HomeFlows::Sheet::none:
        break;
    }
    return nullptr;
}
