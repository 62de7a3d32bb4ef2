#include "toastpanel.h"

#include <QFont>

#include <malloc.h>

namespace {

// Once a toast drawn here went, the font engines it loaded (glyph caches,
// shaping tables, the font files they map) are released, and the heap pages
// they leave free are handed back to the system: glibc keeps freed pages in
// the middle of its heap until asked, for a next toast that may be hours away.
// A window on screen makes its engines again when it next draws its text.
void releaseTextCaches()
{
    QFont::cleanup();
    malloc_trim(0);
}

} // namespace

ToastPanel::ToastPanel(Scheduler &scheduler, Platform::WindowShape &shape, std::optional<ToastProcess::Program> program)
    : m_window(scheduler, shape, releaseTextCaches)
{
    // The agent runs all day, and often a toast is the only text it draws:
    // the text stack's code and data (shaping, rasterising, the font list and
    // the fonts) stay resident in a process once loaded, whatever it frees.
    // Drawn by a process of their own, toasts never bring them into the agent.
    if (program)
        m_process = std::make_unique<ToastProcess>(scheduler, std::move(*program),
                                                   [this](const ToastProcess::Toast &toast) { drawHere(toast); });
}

ToastPanel::~ToastPanel() = default;

void ToastPanel::show(const QString &title, const QString &body)
{
    const ToastProcess::Toast toast{title, body, DesktopLang::current()};
    if (!m_process) {
        drawHere(toast);
        return;
    }
    // A toast drawn here before gives way to the new one.
    m_window.hide();
    m_process->show(toast);
}

void ToastPanel::drawHere(const ToastProcess::Toast &toast)
{
    m_window.show(toast.title, toast.body, toast.lang);
}
