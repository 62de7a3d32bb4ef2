#pragma once

#include "homeflows.h"
#include "parenthomemodel.h"

#include "UI/sheetpresenter.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

class QLabel;
class TextLabel;
class QListView;
class OnlineDot;
class SidebarModel;
class QPushButton;
class QSplitter;
class QVBoxLayout;

// The parent console's main screen: the sidebar with the family, its
// devices, the requests and activity entries, the settings rows, the live
// line and sign-out; and the detail column with the message bar over the
// chosen device, requests or history. It presents the settings' sheets one
// at a time.
class ParentHomeView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int sidebarMinimum = 245;
    static constexpr int sidebarIdeal = 275;
    static constexpr int sidebarMaximum = 340;

    ParentHomeView(ParentConsole &console, ConsoleApp &app, QWidget *parent = nullptr);

    ParentHomeModel &model() { return m_model; }
    HomeFlows &flows() { return m_flows; }
    QWidget *sidebar() const { return m_sidebar; }
    QListView *list() const { return m_list; }
    SidebarModel &sidebarModel() const { return *m_rows; }
    QWidget *detail() const { return m_detail; }
    QLabel *messageLabel() const { return m_message; }
    QDialog *sheet() const { return m_sheets.shown(); }

private:
    QWidget *buildSidebar();
    QWidget *buildDetailColumn();
    void refreshList();
    QWidget *buildSettings();
    void refreshFooter();
    void refreshMessage();
    void refreshDetail();
    void confirmSignOut();
    void presentSheet();
    QDialog *makeSheet(HomeFlows::Sheet sheet);
    // This computer's limited-apps picker in a sheet, when the application
    // offers one.
    QDialog *localAppPickerSheet();

    ParentConsole &m_console;
    ConsoleApp &m_app;
    ParentHomeModel m_model;
    HomeFlows m_flows;

    QSplitter *m_splitter = nullptr;
    QWidget *m_sidebar = nullptr;
    QLabel *m_familyTitle = nullptr;
    TextLabel *m_parentLine = nullptr;
    SidebarModel *m_rows = nullptr;
    QListView *m_list = nullptr;
    OnlineDot *m_liveDot = nullptr;
    QLabel *m_liveText = nullptr;
    QWidget *m_messageBar = nullptr;
    QLabel *m_message = nullptr;
    QVBoxLayout *m_detailLayout = nullptr;
    QPointer<QWidget> m_detail;
    // What the detail column shows: a section and whether its device is listed.
    QString m_detailKey;
    SheetPresenter m_sheets;
};
