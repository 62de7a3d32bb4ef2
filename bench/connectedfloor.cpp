// The floor for the agent's memory and threads: a Qt Widgets application
// that does only what any agent of a family service must do. It initialises
// TLS, opens the session bus, makes one HTTP call and keeps one WebSocket to
// the service open, and has a window that is never shown.
//   bench_connectedfloor SERVICE_URL
// Says "ready" once the call was answered and the link is up.
#include <QApplication>
#include <QDBusConnection>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslSocket>
#include <QUrl>
#include <QWebSocket>
#include <QWidget>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (argc < 2) {
        std::fputs("usage: bench_connectedfloor SERVICE_URL\n", stderr);
        return 2;
    }
    const QUrl service(QString::fromLocal8Bit(argv[1]));
    if (!QSslSocket::supportsSsl()) {
        std::fputs("no TLS backend\n", stderr);
        return 1;
    }
    QWidget window;
    window.setWindowTitle(QStringLiteral("floor"));
    if (!QDBusConnection::sessionBus().isConnected()) {
        std::fputs("no session bus\n", stderr);
        return 1;
    }

    int pending = 2;
    const auto done = [&pending] {
        if (--pending == 0) {
            std::puts("ready");
            std::fflush(stdout);
        }
    };
    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(service.resolved(QUrl(QStringLiteral("api/v1/devices/sync")))));
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done] {
        reply->deleteLater();
        done();
    });
    QWebSocket link;
    QObject::connect(&link, &QWebSocket::connected, &link, done);
    QUrl socketUrl = service.resolved(QUrl(QStringLiteral("sync/ws")));
    socketUrl.setScheme(service.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    link.open(socketUrl);
    return application.exec();
}
