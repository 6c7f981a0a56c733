#!/usr/bin/env python3
"""Serves the page's folder on http://127.0.0.1:PORT/ with the headers that make
it cross-origin isolated (so that it may run threads), every file revalidated on
each load (a rebuilt page is never stale, and the browser may still keep the
module it compiled).
    serve.py [--plain] FOLDER [PORT]    (PORT 0: any free one, printed first)
--plain leaves the isolation headers out, as an ordinary server would.
"""
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.js': 'text/javascript', '.wasm': 'application/wasm'}

    isolated = True

    def end_headers(self):
        if self.isolated:
            self.send_header('Cross-Origin-Opener-Policy', 'same-origin')
            self.send_header('Cross-Origin-Embedder-Policy', 'require-corp')
            self.send_header('Cross-Origin-Resource-Policy', 'same-origin')
        self.send_header('Cache-Control', 'no-cache')
        super().end_headers()

    def log_message(self, *args):
        pass


def main():
    args = sys.argv[1:]
    if args and args[0] == '--plain':
        Handler.isolated = False
        args = args[1:]
    folder = args[0]
    port = int(args[1]) if len(args) > 1 else 8080
    server = http.server.ThreadingHTTPServer(('127.0.0.1', port),
                                             functools.partial(Handler, directory=folder))
    print(f'http://127.0.0.1:{server.server_address[1]}/', flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == '__main__':
    main()
