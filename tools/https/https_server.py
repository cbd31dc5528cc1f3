"""The one way the project's local HTTPS servers (tests, demo, bench) start: a threading HTTP
server on every loopback address (IPv6 and IPv4 where the system has both, so that "localhost"
reaches it whichever address it resolves to), speaking TLS with the given certificate."""
import http.server
import socket
import ssl


class DualStackServer(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def server_bind(self):
        if self.address_family == socket.AF_INET6:
            self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
        super().server_bind()


def serve_https(port, handler, cert, key):
    """An HTTPS server on `port` (not yet serving: call serve_forever)."""
    try:
        server = _bind(socket.AF_INET6, ("::", port), handler)
    except OSError:
        server = _bind(socket.AF_INET, ("127.0.0.1", port), handler)
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
    return server


def _bind(family, address, handler):
    server_class = type("Server", (DualStackServer,), {"address_family": family})
    return server_class(address, handler)
