#!/usr/bin/python3
# SMTP sink for the tests and the bench: an aiosmtpd server on 127.0.0.1 that
# keeps every message it accepts as two files in FOLDER:
#   NNNNNN.eml  the DATA bytes as received (dot-stuffing removed, CR LF kept)
#   NNNNNN.env  the envelope, one item a line: the HELO name, the MAIL FROM
#               address, then every RCPT TO address (without angle brackets)
# The .env file is written last, so a reader that sees it sees the whole message.
# Recipients whose local part begins with "busy" are refused with 450, those beginning
# with "full" with 452 4.5.3, "mbox" with 452 4.2.2 and "deny" with 554 (for good), so
# tests can see a send that goes on past them.
# Prints "PORT <n>" once it listens; ends on SIGTERM or when stdin closes.
#
# usage: smtpsink.py [--data-reply REPLY] [--line-limit N] FOLDER [PORT]
#   --data-reply REPLY  answer the end of every message with REPLY ("554 5.7.1 ...");
#                       a reply that does not start with 2 stores nothing
#   --line-limit N      refuse a message with "500 5.5.2 Line too long" when one of its
#                       lines holds more than N bytes before its CR LF (the transparent
#                       dot not counted, as RFC 5321 counts); without it aiosmtpd's own
#                       limit of 998 bytes and the dot holds

import argparse
import asyncio
import os
import signal
import sys

from aiosmtpd.smtp import SMTP


def _bytes(text):
    if isinstance(text, bytes):
        return text
    return text.encode('utf-8', errors='surrogateescape')


def _write_whole(path, data):
    tmp = path + '.tmp'
    with open(tmp, 'wb') as f:
        f.write(data)
    os.replace(tmp, path)


class StoreHandler:
    def __init__(self, folder, data_reply=None, line_limit=None):
        self.folder = folder
        self.count = 0
        self.data_reply = data_reply
        self.line_limit = line_limit

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        local = address.split('@', 1)[0].lower()
        if local.startswith('busy'):
            return '450 4.2.1 Mailbox busy'
        if local.startswith('full'):
            return '452 4.5.3 Too many recipients'
        if local.startswith('mbox'):
            return '452 4.2.2 Mailbox full'
        if local.startswith('deny'):
            return '554 5.7.1 Recipient address rejected: Access denied'
        envelope.rcpt_tos.append(address)
        return '250 OK'

    async def handle_DATA(self, server, session, envelope):
        if self.line_limit is not None:
            for line in envelope.original_content.split(b'\r\n'):
                if len(line) > self.line_limit:
                    return '500 5.5.2 Line too long'
        if self.data_reply and not self.data_reply.startswith('2'):
            return self.data_reply
        self.count += 1
        base = os.path.join(self.folder, '%06d' % self.count)
        _write_whole(base + '.eml', envelope.original_content)
        lines = [_bytes(session.host_name or ''), _bytes(envelope.mail_from or '')]
        lines += [_bytes(r) for r in envelope.rcpt_tos]
        _write_whole(base + '.env', b'\n'.join(lines) + b'\n')
        return self.data_reply or '250 OK'


def main():
    parser = argparse.ArgumentParser(prog='smtpsink.py')
    parser.add_argument('--data-reply')
    parser.add_argument('--line-limit', type=int)
    parser.add_argument('folder')
    parser.add_argument('port', nargs='?', type=int, default=0)
    args = parser.parse_args()
    folder = args.folder
    port = args.port
    os.makedirs(folder, exist_ok=True)

    class Server(SMTP):
        # Room on the wire for the longer lines that the handler judges itself.
        line_length_limit = max(SMTP.line_length_limit, (args.line_limit or 0) + 3)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    handler = StoreHandler(folder, args.data_reply, args.line_limit)
    # A fixed host name keeps aiosmtpd from asking DNS for the machine's name.
    server = loop.run_until_complete(loop.create_server(
        lambda: Server(handler, hostname='sink.localhost', loop=loop),
        host='127.0.0.1', port=port))
    bound = server.sockets[0].getsockname()[1]

    stop = loop.stop
    loop.add_signal_handler(signal.SIGTERM, stop)
    loop.add_signal_handler(signal.SIGINT, stop)

    def stdin_ready():
        # The owner went away (or closed our stdin on purpose): stop.
        if not os.read(sys.stdin.fileno(), 4096):
            loop.remove_reader(sys.stdin.fileno())
            stop()

    try:
        loop.add_reader(sys.stdin.fileno(), stdin_ready)
    except (OSError, ValueError, PermissionError):
        pass  # stdin is a plain file or /dev/null: rely on the signals

    sys.stdout.write('PORT %d\n' % bound)
    sys.stdout.flush()
    try:
        loop.run_forever()
    finally:
        server.close()
        loop.run_until_complete(server.wait_closed())
        loop.close()
    return 0


if __name__ == '__main__':
    sys.exit(main())
