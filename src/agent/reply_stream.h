#pragma once

#include <functional>
#include <memory>
#include <string>

namespace lanspotter::agent {

// An answer whose body goes out piece by piece as it comes, for as long as both sides keep the
// connection: the server sends the header, then asks for pieces whenever `wake` was called and
// the previous piece is out. The server calls Open, Next, Ended and Close on its own thread;
// whatever feeds the stream calls `wake` from any thread.
class ReplyStream {
 public:
  virtual ~ReplyStream() = default;

  // The header went out; `wake` has the server ask Next again.
  virtual void Open(std::function<void()> wake) = 0;
  // The next piece to send, or null when none is waiting.
  virtual std::shared_ptr<const std::string> Next() = 0;
  // Nothing more will come: the server closes the connection.
  virtual bool Ended() = 0;
  // The connection is gone (either side, or the server stops): `wake` is not called again.
  virtual void Close() = 0;
};

}  // namespace lanspotter::agent
