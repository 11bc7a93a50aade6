# A WebSocket server for the client's tests, on 127.0.0.1 with a port the system picks.
# Prints "PORT <n>" first, then one line per event the tests look for.
import asyncio
import socket
import sys

import websockets


def report(*words):
    print(*words, flush=True)


async def handler(ws, path=None):
    path = ws.path
    try:
        if path == "/echo":
            async for message in ws:
                await ws.send(message)
        elif path == "/slowecho":
            # A small window and a pause per message: the client's queue fills and drains.
            ws.transport.get_extra_info("socket").setsockopt(
                socket.SOL_SOCKET, socket.SO_RCVBUF, 65536)
            async for message in ws:
                await asyncio.sleep(0.001)
                await ws.send(message)
        elif path == "/ping":
            # An empty ping and one with a payload; the pongs must come back masked.
            for payload in (b"", b"abc"):
                waiter = await ws.ping(payload)
                await asyncio.wait_for(waiter, 20)
            await ws.send("pongs arrived")
            async for message in ws:
                await ws.send(message)
        elif path == "/close":
            await ws.send("closing")
            await ws.close(code=1001, reason="going away")
    finally:
        report("CLOSED", path, ws.close_code)


async def main():
    async with websockets.serve(handler, "127.0.0.1", 0, max_size=None,
                                ping_interval=None) as server:
        report("PORT", server.sockets[0].getsockname()[1])
        await asyncio.Future()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
