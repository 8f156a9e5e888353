#pragma once
#include <string_view>

namespace vantora::bridge {

// Served to authorised pages only: defines window.__VANTORA__ = {invoke, upload, listen, assetUrl}.
//   invoke(command, args?) → Promise of the result; rejects with the AppError object.
//   upload(command, args, file, signal?) → the same for a command whose file is the request body.
//   listen(event, handler) → Promise of an unlisten function; handler gets {event, payload}.
//   assetUrl(absolutePath) → URL of the file through the asset endpoint.
inline constexpr std::string_view kBridgeScript = R"JS((() => {
  "use strict";
  let source = null;
  const handlers = new Map();
  function ensureSource() {
    if (source) return source;
    source = new EventSource("/events");
    return source;
  }
  async function answer(response) {
    let body = null;
    try { body = await response.json(); } catch (_) { body = null; }
    if (response.ok) return body;
    throw body !== null ? body : { code: "UNKNOWN", message: "HTTP " + response.status };
  }
  async function invoke(command, args) {
    return answer(await fetch("/ipc/" + encodeURIComponent(command), {
      method: "POST",
      credentials: "same-origin",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(args === undefined ? {} : args),
    }));
  }
  async function upload(command, args, file, signal) {
    const query = "?args=" + encodeURIComponent(JSON.stringify(args));
    return answer(await fetch("/upload/" + encodeURIComponent(command) + query, {
      method: "POST",
      credentials: "same-origin",
      headers: { "Content-Type": "application/octet-stream" },
      body: file,
      signal,
    }));
  }
  function listen(event, handler) {
    const es = ensureSource();
    const wrapped = (e) => {
      let payload = null;
      try { payload = JSON.parse(e.data); } catch (_) { payload = e.data; }
      handler({ event, payload });
    };
    es.addEventListener(event, wrapped);
    const key = {};
    handlers.set(key, [event, wrapped]);
    return Promise.resolve(() => {
      const entry = handlers.get(key);
      if (!entry) return;
      handlers.delete(key);
      es.removeEventListener(entry[0], entry[1]);
    });
  }
  function assetUrl(path) {
    return "/asset?path=" + encodeURIComponent(path);
  }
  Object.defineProperty(window, "__VANTORA__", {
    value: Object.freeze({ invoke, upload, listen, assetUrl }),
    writable: false,
    configurable: false,
  });
})();
)JS";

// The answer to a page request without a valid token: what an ordinary browser tab shows.
inline constexpr std::string_view kNoticePage = R"HTML(<!doctype html>
<html lang="en" class="dark">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Vantora is a desktop app</title>
<style>
body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;background:#0b0d12;color:#e6e8ee;font:15px/1.5 system-ui,sans-serif}
main{max-width:520px;padding:32px}
h1{font-size:24px;margin:0 0 12px}
.box{border:1px solid #2a2f3a;border-radius:10px;padding:16px 20px;margin:20px 0;background:#12151c}
.note{color:#9aa3b2;font-size:13px}
</style>
</head>
<body>
<main>
<h1>Vantora is a desktop app</h1>
<p>This URL is only used internally by the desktop app. Close this browser tab — do not use Vantora in Chrome, Edge, or Firefox.</p>
<div class="box">
<strong>To open Vantora on your PC</strong>
<ol>
<li>Open Vantora from your desktop shortcut or the Start menu</li>
<li>Wait for the native app window to appear</li>
</ol>
</div>
<p class="note">Vantora is a desktop application — it does not run in a web browser.</p>
</main>
</body>
</html>
)HTML";

// Content security policy of every served page. The bridge, events and assets share the page's
// own origin, so 'self' covers the IPC and asset protocols.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; connect-src 'self'; img-src 'self' data: blob:; media-src 'self' blob:; "
    "style-src 'self' 'unsafe-inline'; font-src 'self' data:";

}  // namespace vantora::bridge
