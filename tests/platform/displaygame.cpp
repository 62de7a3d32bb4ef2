// A game that runs inside a shell, for the workspace tests: loaded as a bash
// builtin (`enable -f displaygame.so game`; `game SOCKET` connects to the
// display at SOCKET, says "ready" and plays on), or preloaded (LD_PRELOAD;
// it connects to $DISPLAY_GAME_SOCKET as it is loaded).
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

void connectTo(const char *path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Without a connection the display counts no client, which the test sees.
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        ::close(fd);
}

__attribute__((constructor)) void preloaded()
{
    if (const char *socket = std::getenv("DISPLAY_GAME_SOCKET"))
        connectTo(socket);
}

} // namespace

// What bash's loadable builtins are made of (its builtins.h).
extern "C" {
struct word_desc
{
    char *word;
    int flags;
};
struct word_list
{
    word_list *next;
    word_desc *word;
};
struct builtin
{
    const char *name;
    int (*function)(word_list *);
    int flags;
    const char *const *long_doc;
    const char *short_doc;
    char *handle;
};

static int game(word_list *words)
{
    if (!words || !words->word)
        return 2;
    connectTo(words->word->word);
    std::puts("ready");
    std::fflush(stdout);
    for (;;)
        ::pause();
}

static const char *const gameDoc[] = {"Plays on the display at SOCKET.", nullptr};
constexpr int builtinEnabled = 1;
__attribute__((visibility("default"))) builtin game_struct
    = {"game", game, builtinEnabled, gameDoc, "game SOCKET", nullptr};
}
