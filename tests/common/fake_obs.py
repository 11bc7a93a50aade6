# A stand-in for obs-websocket, for what a real OBS cannot be made to do: answer as a newer OBS,
# misbehave, or stall. On 127.0.0.1 with a port the system picks; prints "PORT <n>" first, then
# "RECV <path> <message>" for every message a client sends and "CLOSED <path> <code>" at the end.
# SetInputSettings is answered a little later, from a task of its own, so that further messages are
# read meanwhile; "ANSWERED <path> <requestId> <code>" is printed just before the answer goes, and
# "OVERLAP <path> <address>" when a source gets a request while its last one is unanswered.
# The path of the address chooses the behaviour:
#   /v51      OBS 5.1: PAUSED with outputActive false, chapters and splits answered 204
#   /newer    OBS 5.5: chapters and splits answered 100
#   /auth     asks for the password "secret"; a wrong one is closed with 4009
#   /recording  already recording when the client identifies
#   /hostile  sends malformed rows after identification, then a good STARTED event
#   /silent   identifies, reports recording, then neither reads nor answers
#   /nohello  sends nothing at all
#   /badhello sends a Hello that is not one
#   /exit     identifies, reports recording, then quits like OBS does (ExitStarted, 1001)
#   /longclose closes with a 4 KiB reason
#   /text     lists text sources the way OBS 5.1 does (no inputUuid)
#   /textuuid lists the same sources with an inputUuid, as a newer OBS does
#   /stall    lists 20 sources using {{TimeCode}}, then reads nothing for 3 s
#   /held     lists the sources of /text and holds every SetInputSettings answer until the line
#             "release <code>" on standard input answers all held ones, oldest first, with code
#   /slowread reads one message every 20 ms through a small receive buffer and answers as OBS 5.5
#             does (chapters answered 100, so that a flood of them goes on being sent)
#   /lateanswer takes in everything at once, as a real OBS's growing buffer does, and handles one
#             message every 20 ms, answering as /slowread does
#   /pingflood identifies, stops reading, sends 60000 Pings of 125 bytes and then a STARTED event
#   /pingstorm identifies, stops reading, then sends Pings of 125 bytes as fast as the socket
#             takes them, and a CustomEvent once a second, until the client goes
#   /bigevents identifies, then sends twenty events of 15 MB, each with a "BIG <n>" line, and
#             then a STARTED event
#   /obs29    answers GetVersion as OBS 29.0.2; /obs29recording also records already, and
#             /obs29lateversion records already and answers GetVersion after what follows it;
#             /obs29zero counts every recording as holding nothing (outputDuration 0), /obs29one
#             as holding 1 ms, and /obs29uneven records already and counts as OBS does between
#             its steps: a frame (33 ms) short of 12.5 s in every answer but each tenth
#   /longversion  answers GetVersion with a 10 KB version
#   /eachversion  answers GetVersion as "29.9.<n>", n counting the connections to that path
#   /noversion    records already and never answers GetVersion
#   /obs29grid  OBS 29.0.2 counting its frames on a real 1/30 s grid, by this machine's clock:
#             GetVideoSettings says 30/1, GetStats gives the ticks drawn and the frames given out
#             (started again at each start, trailing the ticks by the first frame's tick), and a
#             recording's count (outputDuration) runs its frames "lag" seconds behind its first
#             frame (?lag=0.9, 0.96 by default), or claims a share of the time since its start
#             (?share=0.3), or stays at a number of ms (?count=1); ?joined=S records already, its
#             first frame S seconds before the connection, and ?pausedfor=P leaves P seconds of
#             it out of the count; ?slow=S answers GetStats 8 ms after reading it for S seconds
#             after the start (after the connection with ?joined); ?trail=N gives out N frames
#             fewer than it records; ?lose=N never answers the N-th GetStats after a start, and ?statuslate=S
#             answers the first GetRecordStatus S seconds late, reading on meanwhile. Each start
#             prints "GRID <first frame, seconds since 1970>".
# With "--stamp", every request received also gives a line "STAMP <ns> <requestType>", the
# steady clock (CLOCK_MONOTONIC) when it was read, for measuring how soon requests arrive.
# The other paths list the text sources named on the command line; with "--newer" there, every
# path answers as /newer does (for a client that cannot choose the path), and with
# "--path=/slowread" every path behaves as the one given. A line "record on" or
# "record off" on standard input makes every open connection's OBS start or stop recording;
# "record on <path>" names that file as the one recorded to.
import asyncio
import base64
import hashlib
import json
import math
import socket
import sys
import time
import urllib.parse

import websockets

PASSWORD = "secret"
# Seconds before a text update is answered.
ANSWER_DELAY = 0.02
SALT = "c2FsdA=="
CHALLENGE = "Y2hhbGxlbmdl"


def report(*words):
    print(*words, flush=True)


def secret_answer(password):
    secret = base64.b64encode(hashlib.sha256((password + SALT).encode()).digest()).decode()
    return base64.b64encode(hashlib.sha256((secret + CHALLENGE).encode()).digest()).decode()


def event(kind, data=None):
    d = {"eventType": kind, "eventIntent": 64}
    if data is not None:
        d["eventData"] = data
    return json.dumps({"op": 5, "d": d})


def record_event(state, active, path=None):
    return event("RecordStateChanged", {"outputActive": active, "outputPath": path,
                                        "outputState": "OBS_WEBSOCKET_OUTPUT_" + state})


ALL_SEEDED = "|".join("{{%s}}" % n for n in (
    "CueLabel", "CueNotes", "CueProgress", "CueTime", "CueTimeCode", "CueNumber", "CueList",
    "CueText", "Cue", "ShowName", "CommandLine", "TimeCode", "TimeCodeStatus",
    "PreviousCueLabel", "PreviousCueNotes", "PreviousCueProgress", "PreviousCueTime",
    "PreviousCueTimeCode", "PreviousCueNumber", "PreviousCueList", "PreviousCueText",
    "PreviousCue"))


# The source "/listsoutoforder" and "/listedlate" make after the connection's first input list.
LATE_SOURCE = "zevrin: late {{Scene}}"


def text_sources(path):
    if path not in ("/text", "/textuuid", "/stall", "/held", "/listsoutoforder", "/listedlate"):
        return [{"inputKind": "text_ft2_source_v2", "unversionedInputKind": "text_ft2_source",
                 "inputName": name, "inputUuid": "arg-%d" % i}
                for i, name in enumerate(SOURCE_NAMES)]
    names = ["zevrin: {{Cue}} – {{ShowName}}", "zevrin:{{PreviousCue}} / {{Cue}}",
             "zevrin: {{Scene}}", "zevrin: " + ALL_SEEDED, "Camera"]
    if path == "/stall":
        names = ["zevrin: %d {{TimeCode}}" % i for i in range(20)]
    inputs = []
    for i, name in enumerate(names):
        element = {"inputKind": "text_ft2_source_v2", "unversionedInputKind": "text_ft2_source",
                   "inputName": name}
        if path not in ("/text", "/held"):
            element["inputUuid"] = "uuid-%d" % i
        inputs.append(element)
    return inputs


def server_text_frame(text):
    # Written by hand beside the Pings: the library's send would wait for a reader.
    data = text.encode()
    if len(data) < 126:
        head = bytes([0x81, len(data)])
    elif len(data) < 65536:
        head = bytes([0x81, 126]) + len(data).to_bytes(2, "big")
    else:
        head = bytes([0x81, 127]) + len(data).to_bytes(8, "big")
    return head + data


# The grid of /obs29grid: tick 0 a moment after this stand-in started, one tick a frame.
FRAME = 1 / 30
TICK_ZERO = time.time() - 1000.0123


def ticks_drawn(now):
    return math.floor((now - TICK_ZERO) / FRAME)


class GridRecording:
    """What /obs29grid counts of its recording, from the query of the connection's address."""

    def __init__(self, query):
        self.lag = float(query.get("lag", ["0.96"])[0])
        self.share = float(query["share"][0]) if "share" in query else None
        self.count = int(query["count"][0]) if "count" in query else None
        self.paused_for = float(query.get("pausedfor", ["0"])[0])
        self.slow = float(query.get("slow", ["0"])[0])
        self.lose = int(query.get("lose", ["0"])[0])
        self.status_late = float(query.get("statuslate", ["0"])[0])
        self.trail = int(query.get("trail", ["0"])[0])
        self.slow_from = None
        self.stats_asked = 0
        self.status_asked = 0
        self.zero_tick = None
        self.started = None

    def start(self, now):
        # As OBS 29 does: the first frame is the one drawn at the tick before the start's event.
        self.zero_tick = ticks_drawn(now)
        self.started = now
        self.slow_from = now
        self.stats_asked = 0
        report("GRID", "%.6f" % (TICK_ZERO + self.zero_tick * FRAME))

    def stats(self, now):
        drawn = ticks_drawn(now)
        given = drawn if self.zero_tick is None else max(0, min(
            drawn, ticks_drawn(now - 0.003)) - self.zero_tick - self.trail)
        return {"renderTotalFrames": drawn, "outputTotalFrames": given, "renderSkippedFrames": 0,
                "outputSkippedFrames": 0}

    def duration_ms(self, now):
        if self.count is not None:
            return self.count
        if self.share is not None:
            return math.floor(self.share * (now - self.started) * 1000)
        zero = TICK_ZERO + self.zero_tick * FRAME
        frames = max(0, math.floor((now - zero - self.lag - self.paused_for) / FRAME))
        return math.floor(frames * FRAME * 1000)


def response(d, code=100, data=None):
    out = {"requestType": d.get("requestType"), "requestId": d.get("requestId"),
           "requestStatus": {"result": code == 100, "code": code}}
    if data is not None:
        out["responseData"] = data
    return json.dumps({"op": 7, "d": out})


# Text updates waiting for "release": (connection, path, request, source address, the
# connection's unanswered updates).
held = []
# Answers on their way; kept so that they are not collected before they run.
answering = set()


async def answer_text(ws, path, d, code, address, unanswered):
    if unanswered.get(address) == d.get("requestId"):
        del unanswered[address]
    report("ANSWERED", path, d.get("requestId"), code)
    try:
        await ws.send(response(d, code))
    except websockets.ConnectionClosed:
        pass


async def answer_text_later(ws, path, d, address, unanswered):
    await asyncio.sleep(ANSWER_DELAY)
    await answer_text(ws, path, d, 100, address, unanswered)


def text_update_received(ws, path, d, unanswered):
    data = d.get("requestData") or {}
    address = json.dumps({k: v for k, v in data.items() if k != "inputSettings"},
                         sort_keys=True)
    if address in unanswered:
        report("OVERLAP", path, address)
    unanswered[address] = d.get("requestId")
    if path == "/held":
        held.append((ws, path, d, address, unanswered))
        return
    task = asyncio.create_task(answer_text_later(ws, path, d, address, unanswered))
    answering.add(task)
    task.add_done_callback(answering.discard)


async def commands():
    loop = asyncio.get_running_loop()
    reader = asyncio.StreamReader()
    try:
        await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
    except (ValueError, OSError):
        return  # not a pipe: nobody will release anything
    while line := await reader.readline():
        text = line.decode().rstrip("\n")
        words = text.split()
        if words[:2] in (["record", "on"], ["record", "off"]):
            # "record on <path>" names that file, spaces and all.
            path = text.split(" ", 2)[2] if len(words) > 2 else "/tmp/rec.mp4"
            for ws in list(connections):
                set_recording(ws, words[1] == "on", path)
        elif len(words) == 2 and words[0] == "release":
            waiting = list(held)
            held.clear()
            for ws, path, d, address, unanswered in waiting:
                await answer_text(ws, path, d, int(words[1]), address, unanswered)


HOSTILE_ROWS = [
    "not json",
    "{\"d\": {}}",
    "{\"op\": 5}",
    "{\"op\": \"5\", \"d\": {}}",
    "{\"op\": 5, \"d\": []}",
    "[" * 100 + "]" * 100,
    "{\"op\": 5, \"d\": {\"eventType\": \"RecordStateChanged\", \"eventData\": " + "{\"a\":" * 70
    + "1" + "}" * 70 + "}}",
    "{\"op\": 5, \"d\": {\"eventType\": \"RecordStateChanged\"}}",
    "{\"op\": 5, \"d\": {\"eventType\": \"RecordStateChanged\", \"eventData\": "
    "{\"outputActive\": \"yes\"}}}",
    "{\"op\": 5, \"d\": {\"eventType\": 7, \"eventData\": {}}}",
    "{\"op\": 7, \"d\": {\"requestType\": \"GetRecordStatus\", \"requestStatus\": "
    "{\"result\": true, \"code\": 100}, \"responseData\": {\"outputActive\": 1}}}",
    "{\"op\": 7, \"d\": {\"responseData\": {\"outputActive\": true}}}",
    "{\"op\": 99, \"d\": {}}",
]


ALL_NEWER = "--newer" in sys.argv[1:]
SOURCE_NAMES = [arg for arg in sys.argv[1:] if arg != "--newer"]
# With "--password" every path asks for the password as /auth does (for a client that cannot
# choose the path).
ASK_PASSWORD = "--password" in SOURCE_NAMES
SOURCE_NAMES = [arg for arg in SOURCE_NAMES if arg != "--password"]
# "--path=/slowread" makes every connection behave as that path, for a client that cannot choose it.
FORCED_PATH = next((arg[len("--path="):] for arg in SOURCE_NAMES if arg.startswith("--path=")), None)
SOURCE_NAMES = [arg for arg in SOURCE_NAMES if not arg.startswith("--path=")]
STAMP = "--stamp" in SOURCE_NAMES
SOURCE_NAMES = [arg for arg in SOURCE_NAMES if arg != "--stamp"]

# Connections to /eachversion so far.
each_version = [0]


def next_version():
    each_version[0] += 1
    return "29.9.%d" % each_version[0]


# The version some paths answer, made when asked.
VERSIONS = {"/longversion": lambda: "29." + "0" * 10240, "/eachversion": next_version}

# Each open connection's recording state, which standard input can change.
connections = {}


def set_recording(ws, active, path):
    state = connections.get(ws)
    if state is None or state["active"] == active:
        return
    state["active"] = active
    if active:
        state["path"] = path
        asyncio.ensure_future(ws.send(record_event("STARTED", True, path)))
    else:
        async def stop(named=state.get("path", path)):
            await ws.send(record_event("STOPPING", False))
            await ws.send(record_event("STOPPED", False, named))
        asyncio.ensure_future(stop())


async def taken_in_at_once(ws):
    """The connection's messages, read as soon as they come into a queue of our own."""
    incoming = asyncio.Queue()

    async def take_in():
        try:
            async for text in ws:
                incoming.put_nowait(text)
        except websockets.ConnectionClosed:
            pass
        finally:
            incoming.put_nowait(None)
    reader = asyncio.ensure_future(take_in())
    try:
        while (text := await incoming.get()) is not None:
            yield text
    finally:
        reader.cancel()


async def handler(ws, path=None):
    path, _, query = (FORCED_PATH or ws.path).partition("?")
    grid = GridRecording(urllib.parse.parse_qs(query)) if path == "/obs29grid" else None
    newer = path in ("/newer", "/slowread", "/lateanswer") or ALL_NEWER
    paused = False
    # Source address to the id of its unanswered text update.
    unanswered = {}
    state = {"active": path in ("/recording", "/obs29recording", "/obs29lateversion",
                                "/noversion", "/obs29uneven")}
    if grid and "joined" in urllib.parse.parse_qs(query):
        grid.start(time.time() - float(urllib.parse.parse_qs(query)["joined"][0]))
        grid.slow_from = time.time()
        state["active"] = True
    status_answers = 0
    lists_asked = []
    connections[ws] = state
    try:
        if path == "/nohello":
            await asyncio.sleep(3600)
            return
        if path == "/badhello":
            await ws.send(json.dumps({"op": 0, "d": {"authentication": "none"}}))
            await asyncio.sleep(3600)
            return
        hello = {"obsWebSocketVersion": "5.5.0" if newer else "5.1.0", "rpcVersion": 1}
        if path == "/auth" or ASK_PASSWORD:
            hello["authentication"] = {"challenge": CHALLENGE, "salt": SALT}
        await ws.send(json.dumps({"op": 0, "d": hello}))
        # Like OBS: anything but Identify before identification ends the connection.
        first = await ws.recv()
        report("RECV", path, first)
        message = json.loads(first)
        if message.get("op") != 1:
            await ws.close(code=4007, reason="Not identified.")
            return
        if (path == "/auth" or ASK_PASSWORD) and message["d"].get(
                "authentication") != secret_answer(PASSWORD):
            await ws.close(code=4009, reason="Authentication failed.")
            return
        await ws.send(json.dumps({"op": 2, "d": {"negotiatedRpcVersion": 1}}))
        if path == "/hostile":
            for row in HOSTILE_ROWS:
                await ws.send(row)
            await ws.send(record_event("STARTED", True, "/tmp/x.mp4"))
        elif path == "/silent":
            await ws.send(record_event("STARTED", True, "/tmp/x.mp4"))
            await asyncio.sleep(3600)
            return
        elif path == "/exit":
            # Read what identification brings first: with max_queue=1 unread messages would
            # keep the client's Close from being read.
            for _ in range(2):
                report("RECV", path, await ws.recv())
            await ws.send(record_event("STARTED", True, "/tmp/x.mp4"))
            await ws.send(event("ExitStarted"))
            await ws.close(code=1001, reason="Server stopping.")
            return
        elif path == "/pingflood":
            ws.transport.pause_reading()
            ping = b"\x89\x7d" + b"p" * 125
            for _ in range(60):
                ws.transport.write(ping * 1000)
                await asyncio.sleep(0)
            await ws.send(record_event("STARTED", True, "/tmp/x.mp4"))
            await asyncio.sleep(3600)
            return
        elif path == "/pingstorm":
            ws.transport.pause_reading()
            ping = b"\x89\x7d" + b"p" * 125
            loop = asyncio.get_running_loop()
            next_event = loop.time() + 1
            n = 0
            while not ws.transport.is_closing():
                if ws.transport.get_write_buffer_size() < 256 * 1024:
                    ws.transport.write(ping * 256)
                    await asyncio.sleep(0)
                else:
                    await asyncio.sleep(0.001)
                if loop.time() >= next_event:
                    next_event += 1
                    n += 1
                    ws.transport.write(server_text_frame(event("CustomEvent", {"n": n})))
            return
        elif path == "/bigevents":
            for n in range(20):
                await ws.send(event("CustomEvent", {"padding": "b" * (15 * 1000 * 1000)}))
                report("BIG", n)
            await ws.send(record_event("STARTED", True, "/tmp/x.mp4"))
        elif path == "/longclose":
            # websockets refuses to send a reason this long, so the frame is written by hand.
            payload = (4000).to_bytes(2, "big") + b"r" * 4096
            ws.transport.write(b"\x88\x7e" + len(payload).to_bytes(2, "big") + payload)
            await asyncio.sleep(1)
            ws.transport.close()
            return
        if path == "/slowread":
            # A small window, so that little waits in the system's buffers either.
            ws.transport.get_extra_info("socket").setsockopt(
                socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        messages = ws
        if path == "/lateanswer":
            messages = taken_in_at_once(ws)
        async for text in messages:
            read_ns = time.monotonic_ns()
            if path in ("/slowread", "/lateanswer"):
                await asyncio.sleep(0.02)
            report("RECV", path, text)
            d = json.loads(text).get("d", {})
            kind = d.get("requestType")
            if STAMP:
                report("STAMP", read_ns, kind)
            if grid and kind == "GetRecordStatus":
                grid.status_asked += 1

                async def answer_status(d=d, late=grid.status_late if grid.status_asked == 1 else 0):
                    # What OBS records as it answers, late or not.
                    await asyncio.sleep(late)
                    duration = grid.duration_ms(time.time()) if state["active"] else 0
                    await ws.send(response(d, data={"outputActive": state["active"],
                                                    "outputPaused": False,
                                                    "outputDuration": duration}))
                if grid.status_asked == 1 and grid.status_late > 0:
                    asyncio.ensure_future(answer_status())
                else:
                    await answer_status()
            elif grid and kind == "GetStats":
                grid.stats_asked += 1
                if grid.stats_asked == grid.lose:
                    continue
                now = time.time()
                answer = response(d, data=grid.stats(now))
                if grid.slow_from is not None and now < grid.slow_from + grid.slow:
                    # Too slow an answer to tell when OBS counted.
                    await asyncio.sleep(0.008)
                await ws.send(answer)
            elif grid and kind == "GetVideoSettings":
                await ws.send(response(d, data={"fpsNumerator": 30, "fpsDenominator": 1,
                                                "baseWidth": 640, "baseHeight": 360,
                                                "outputWidth": 640, "outputHeight": 360}))
            elif kind == "GetRecordStatus":
                status = {"outputActive": state["active"], "outputPaused": False}
                # How much an already running recording holds, paused time left out.
                status_answers += 1
                counted = {"/obs29zero": 0, "/obs29one": 1}.get(path, 12500)
                if path == "/obs29uneven" and status_answers % 10:
                    counted -= 33
                status["outputDuration"] = counted if state["active"] else 0
                await ws.send(response(d, data=status))
            elif kind == "GetVersion" and (path.startswith("/obs29") or path in VERSIONS):
                name = VERSIONS.get(path, lambda: "29.0.2")()
                version = response(d, data={"obsVersion": name, "obsWebSocketVersion": "5.1.0"})
                if path == "/obs29lateversion":
                    # Answered after the requests behind it.
                    async def later(reply=version):
                        await asyncio.sleep(0.2)
                        await ws.send(reply)
                    asyncio.ensure_future(later())
                else:
                    await ws.send(version)
            elif kind == "GetVersion" and path == "/noversion":
                pass
            elif kind == "GetInputList" and path == "/listsoutoforder":
                # As OBS's request pool may: a source is renamed, then one is made, and the
                # list asked after the making is answered before the one asked after the rename.
                lists_asked.append(d)
                if len(lists_asked) == 1:
                    await ws.send(response(d, data={"inputs": text_sources(path)}))
                    await ws.send(event("InputNameChanged", {"oldInputName": "Camera",
                                                             "inputName": "Camera 2"}))
                    await ws.send(event("InputCreated", {"inputName": LATE_SOURCE,
                                                         "inputUuid": "uuid-late"}))
                elif len(lists_asked) == 3:
                    made = text_sources(path) + [{
                        "inputKind": "text_ft2_source_v2", "unversionedInputKind": "text_ft2_source",
                        "inputName": LATE_SOURCE, "inputUuid": "uuid-late"}]
                    await ws.send(response(d, data={"inputs": made}))
                    await ws.send(response(lists_asked[1], data={"inputs": text_sources(path)}))
            elif kind == "GetInputList" and path == "/listedlate":
                # As OBS may: it tells of an input as it makes it, and the list asked at once
                # does not hold it yet.
                lists_asked.append(d)
                inputs = text_sources(path)
                if len(lists_asked) >= 3:
                    inputs.append({"inputKind": "text_ft2_source_v2",
                                   "unversionedInputKind": "text_ft2_source",
                                   "inputName": LATE_SOURCE, "inputUuid": "uuid-late"})
                await ws.send(response(d, data={"inputs": inputs}))
                if len(lists_asked) == 1:
                    await ws.send(event("InputCreated", {"inputName": LATE_SOURCE,
                                                         "inputUuid": "uuid-late"}))
            elif kind == "GetInputList":
                await ws.send(response(d, data={"inputs": text_sources(path)}))
                if path == "/stall":
                    await asyncio.sleep(3)
            elif kind == "StartRecord":
                state["active"] = True
                if grid:
                    grid.start(time.time())
                await ws.send(response(d))
                await ws.send(record_event("STARTING", False))
                await ws.send(record_event("STARTED", True, "/tmp/rec.mp4"))
            elif kind == "PauseRecord":
                paused = True
                await ws.send(response(d))
                await ws.send(record_event("PAUSED", newer))
            elif kind == "ResumeRecord":
                await ws.send(response(d, 100 if paused else 503))
                if paused:
                    paused = False
                    await ws.send(record_event("RESUMED", True))
            elif kind == "StopRecord":
                state["active"] = False
                await ws.send(response(d))
                await ws.send(record_event("STOPPING", False))
                await ws.send(record_event("STOPPED", False, "/tmp/rec.mp4"))
            elif kind == "SetInputSettings":
                text_update_received(ws, path, d, unanswered)
            elif kind in ("CreateRecordChapter", "SplitRecordFile"):
                await ws.send(response(d, 100 if newer else 204))
            else:
                await ws.send(response(d, 204))
    except websockets.ConnectionClosed:
        pass
    finally:
        held[:] = [item for item in held if item[0] is not ws]
        connections.pop(ws, None)
        report("CLOSED", path, ws.close_code)


async def main():
    # max_queue=1: a handler that stops reading stops the reading of the socket too.
    async with websockets.serve(handler, "127.0.0.1", 0, max_queue=1,
                                ping_interval=None) as server:
        report("PORT", server.sockets[0].getsockname()[1])
        await commands()
        await asyncio.Future()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
