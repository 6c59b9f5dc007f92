"""A loopback FTP server for the tests and the benchmark.

Usage: ftpserver.py ROOT LOGFILE [CERTFILE [LIMIT]]
Serves ROOT to the user "user" (password "secret", every right) and to anonymous (read only)
on 127.0.0.1, on a port the system picks, printed as the first line of standard output.
Every command and reply is logged at DEBUG level to LOGFILE.
With CERTFILE (certificate and key in one PEM file) the server speaks explicit TLS and demands
it on the control and the data connections. LIMIT narrows what its TLS offers: "tls1.0" speaks
TLS 1.0 alone, "null-cipher" TLS 1.2 with a cipher that encrypts nothing alone; a client that
keeps to today's versions and ciphers finds nothing to agree on.
"""
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    root, logfile = sys.argv[1], sys.argv[2]
    certfile = sys.argv[3] if len(sys.argv) > 3 else None
    limit = sys.argv[4] if len(sys.argv) > 4 else None
    logging.basicConfig(filename=logfile, level=logging.DEBUG,
                        format="%(asctime)s %(message)s")
    authorizer = DummyAuthorizer()
    authorizer.add_user("user", "secret", root, perm="elradfmwMT")
    authorizer.add_anonymous(root)

    class Handler(TLS_FTPHandler if certfile else FTPHandler):
        pass

    if certfile:
        Handler.certfile = certfile
        Handler.tls_control_required = True
        Handler.tls_data_required = True
    if certfile and limit:
        from OpenSSL import SSL
        context = SSL.Context(SSL.TLS_METHOD)
        context.use_certificate_chain_file(certfile)
        context.use_privatekey_file(certfile)
        if limit == "tls1.0":
            context.set_min_proto_version(SSL.TLS1_VERSION)
            context.set_max_proto_version(SSL.TLS1_VERSION)
            context.set_cipher_list(b"DEFAULT:@SECLEVEL=0")
        elif limit == "null-cipher":
            context.set_max_proto_version(SSL.TLS1_2_VERSION)
            context.set_cipher_list(b"ECDHE-ECDSA-NULL-SHA:@SECLEVEL=0")
        else:
            sys.exit("unknown LIMIT " + limit)
        Handler.ssl_context = context

    Handler.authorizer = authorizer
    Handler.banner = "tavrix test server"
    # Loopback only: the data connections of active mode go back to 127.0.0.1.
    Handler.permit_foreign_addresses = False
    Handler.passive_ports = None
    server = FTPServer(("127.0.0.1", 0), Handler)
    print(server.address[1], flush=True)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()
