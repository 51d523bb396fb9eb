#pragma once
// The small HTTP listener on 127.0.0.1 that a browser sign-in returns to. The web site sends
// the browser to http://127.0.0.1:<port>/tovu-connect?state=...&release=...; a return with
// the sign-in's own state and a well-formed release is answered with a redirect to the page
// the caller names, and its release is kept for the command that polls the server. Anything
// else gets a plain refusal. So does every connection that is not made by an open socket of
// this user's, at once, unread: the page's address, state and port included, is on the
// browser's command line, which every user of the computer can read. Connections are served
// side by side, so a client that connects and sends nothing does not hold up the browser's
// return, and another user's connections hold no place among them.
#include <netinet/in.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovu {

inline constexpr const char* kListenerFailed =
    "Tovu couldn't get ready for the browser to come back. Connect again.";

// How long a connection may take to send its request head, and how large the head may grow
// before it is judged as it stands.
inline constexpr int kLoopbackReceiveLimitMs = 5000;
inline constexpr size_t kLoopbackHeadLimit = 8192;

// How the owner of a connection's other end is told: the kernel's socket diagnostics, asked
// about that one socket, and where they cannot be asked (a confinement may refuse them) the
// TCP tables, read once for all the connections waiting at that moment. What people run
// always takes the defaults; tests stand in for a kernel that cannot be asked and a busy
// machine's tables.
struct OwnerLookup {
  bool ask_kernel = true;
  std::vector<std::string> tables{"/proc/net/tcp", "/proc/net/tcp6"};
  // Told each time the tables have been read.
  std::function<void()> tables_read;
};

class LoopbackListener {
 public:
  // Stops the listener: the thread ends and the socket closes before this returns (the
  // thread never blocks, so that takes no longer than one turn of its loop).
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  // The port the operating system gave the listener.
  uint16_t port() const;
  // The release of the latest good return, or none while the browser has not come back.
  std::optional<std::string> release() const;

  struct Shared;

 private:
  friend std::unique_ptr<LoopbackListener> start_loopback_listener(const std::string& state,
                                                                   const std::string& redirect,
                                                                   OwnerLookup lookup);
  explicit LoopbackListener(std::unique_ptr<Shared> shared);
  std::unique_ptr<Shared> shared_;
};

// Listens on 127.0.0.1 at a port of the system's choosing and serves until dropped; null when
// the listener could not be set up (kListenerFailed is the sentence for that).
std::unique_ptr<LoopbackListener> start_loopback_listener(const std::string& state,
                                                          const std::string& redirect,
                                                          OwnerLookup lookup = {});

// The release value when the request head is a good return for `state`: a GET of
// "/tovu-connect?" whose query (split on "&", each piece at its first "=", later keys
// replacing earlier ones, nothing percent-decoded) has `state` equal to the expected state and
// `release` of exactly 64 hexadecimal digits.
std::optional<std::string> judge_loopback_request(std::string_view head, const std::string& state);

// The user that owns the TCP socket whose own end is `from` and whose other end is `to`, as a
// table in the form of /proc/net/tcp or /proc/net/tcp6 lists it (an IPv6 socket talking to an
// IPv4 address is listed there under the address mapped into IPv6); none without such a line,
// or when its inode is 0: no open socket stands behind it (an orphan or a socket in
// time-wait, which the kernel lists as root's or its maker's).
std::optional<uid_t> tcp_owner_in_table(std::string_view table, const sockaddr_in& from,
                                        const sockaddr_in& to);
// The user that owns the other end of a TCP connection accepted from this computer, as the
// kernel tells it for that one socket (its socket diagnostics, or its tables where those
// cannot be asked); none when it cannot be told or no open socket stands behind that end.
std::optional<uid_t> tcp_peer_owner(int fd);
// The same for each of `fds`, in order, reading the tables at most once for them all.
std::vector<std::optional<uid_t>> tcp_peer_owners(std::span<const int> fds,
                                                  const OwnerLookup& lookup);

// The two answers, as sent.
std::string loopback_redirect_answer(const std::string& location);
std::string loopback_refusal_answer();

}  // namespace tovu
