#pragma once

#include "main/bridge_token.h"
#include "main/chunked_upload.h"
#include "main/gobject_ptr.h"
#include "main/path_grants.h"
#include "main/result.h"

#include <libsoup/soup.h>

#include <optional>
#include <string>

namespace qel::host {

// The page's fast path for file bytes: a loopback HTTP endpoint where GET
// reads a range of a file and PUT stores one part of an upload that is
// committed atomically once complete, with the bytes as message bodies. The
// web view moves HTTP bodies far faster than script messages (JSON arrays),
// and several requests in parallel much faster than one.
//
// Only the application's own page may use it: every request must come to
// 127.0.0.1 on this port (Host), from the application's origin (Origin),
// with this launch's token; anything else is refused. These checks, the
// size of a body (Content-Length, at most ChunkedUploads::kMaxPartBytes)
// and the path's grant are judged on the request headers, before any body
// is read, so nobody can make the host buffer a body it will refuse.
class FileTransferServer {
  public:
    // `grants` decides which files the page may read and write.
    FileTransferServer(const BridgeToken& token, const PathGrants& grants);
    FileTransferServer(const FileTransferServer&) = delete;
    FileTransferServer& operator=(const FileTransferServer&) = delete;
    ~FileTransferServer();

    // Listens on 127.0.0.1 at a port the system picks; requests are served
    // on the main loop, one at a time like the synchronous commands.
    Result<std::string> start();

    // "http://127.0.0.1:<port>/file" once started.
    const std::string& file_url() const { return file_url_; }

  private:
    static void on_request(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                           gpointer self);
    static void on_headers(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                           gpointer self);
    static gboolean on_idle_check(gpointer self);
    // The file path the request names (X-Qel-File-Path, URI-encoded).
    static std::optional<std::string> request_path(SoupServerMessage* message);
    // Refuses a request from its headers alone (sets the status), or leaves it be.
    void screen(SoupServerMessage* message);
    void handle(SoupServerMessage* message);

    const BridgeToken& token_;
    const PathGrants& grants_;
    ChunkedUploads uploads_;
    GObjectPtr<SoupServer> server_;
    GSource* idle_check_ = nullptr;
    std::string host_header_;
    std::string file_url_;
};

} // namespace qel::host
