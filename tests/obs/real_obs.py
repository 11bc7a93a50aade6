# Starts a real OBS (obs-websocket 5.1) on its own Xvfb with a throwaway home, and is the OBS
# tests' second client. Prints "READY <port> <password> <recording folder>" once OBS answers,
# then answers one line per command read from standard input:
#   start | stop | status     recording through its own connection ("OK", "STOPPED <path>",
#                             "STATUS <active> <paused>")
#   recorded <ms>             waits until the recording holds that much, on disk ("OK")
#   sigint | sigkill          ends OBS as a user quitting or a crash would ("EXITED")
#   launch                    starts OBS again ("READY ...")
#   create <name> / text <name>  makes a FreeType text source in the current scene / reads its text
#                             ("TEXT <JSON string>")
#   rename <name>\t<new name>  renames a source ("OK")
#   pause | resume            pauses or resumes the recording, once OBS says it did ("OK")
#   colour <name>             makes a colour source that fills the frame, on top ("OK")
#   paint <name> <RRGGBB>     sets its colour ("OK")
#   shows <RRGGBB>            waits until a screenshot of the program scene shows that colour
#                             ("OK")
#   paints <name> <count>     gives the colour source that many colours in turn, each a tenth to
#                             a fifth of a second after the last, and tells when each was asked
#                             for and answered, in seconds since 1970 on this machine's clock
#                             ("PAINTED <asked>,<answered>,<RRGGBB> ...")
#   format mp4 | format mov   the file format of the recordings that start from now on ("OK")
#   stats                     OBS's frame counts since it started: rendered and skipped in
#                             rendering, output and skipped in encoding ("STATS <render skipped>
#                             <rendered> <output skipped> <output>")
# End of input or "quit" ends OBS and its display. Only the processes started here are signalled.
import asyncio
import base64
import hashlib
import json
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

import websockets

PASSWORD = "zevrin-test-password"


def say(*words):
    print(*words, flush=True)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class OBS:
    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="zevrin-obs-")
        self.home = os.path.join(self.root, "home")
        self.config = os.path.join(self.home, ".config")
        self.recordings = os.path.join(self.root, "recordings")
        os.makedirs(self.recordings)
        self.port = free_port()
        self.xvfb = None
        self.obs = None
        self.log = open(os.path.join(self.root, "obs.log"), "wb")
        self.write_config()

    def write_config(self):
        obs = os.path.join(self.config, "obs-studio")
        profile = os.path.join(obs, "basic", "profiles", "Zevrin")
        os.makedirs(profile, exist_ok=True)
        os.makedirs(os.path.join(obs, "basic", "scenes"), exist_ok=True)
        with open(os.path.join(obs, "global.ini"), "w") as f:
            f.write(f"""[General]
FirstRun=true
ConfirmOnExit=false
EnableAutoUpdates=false

[Basic]
Profile=Zevrin
ProfileDir=Zevrin
SceneCollection=Zevrin
SceneCollectionFile=Zevrin

[OBSWebSocket]
FirstLoad=false
ServerEnabled=true
ServerPort={self.port}
AlertsEnabled=false
AuthRequired=true
ServerPassword={PASSWORD}
""")
        with open(os.path.join(profile, "basic.ini"), "w") as f:
            # "Small" quality: OBS cannot pause a recording made at stream quality.
            f.write(f"""[General]
Name=Zevrin

[Output]
Mode=Simple

[SimpleOutput]
FilePath={self.recordings}
RecFormat=mp4
RecEncoder=x264
RecQuality=Small

[Video]
BaseCX=640
BaseCY=360
OutputCX=640
OutputCY=360
FPSType=0
FPSCommon=30
""")

    def start_display(self):
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x720x24", "-nolisten", "tcp"],
            pass_fds=(write,), stdout=self.log, stderr=self.log, start_new_session=True)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
        os.close(read)
        self.display = ":" + number.decode().strip()

    def launch(self):
        if self.xvfb is None:
            self.start_display()
        # OBS binds the port chosen a moment before; should another socket have taken it in
        # between (or OBS hang in its start), OBS runs without answering: start it again on a
        # fresh port. OBS 29 also aborts now and then as it starts again after a quit on a busy
        # machine: that start is made again too, and said on standard error, so a later case's
        # log shows that its OBS is a second one. A start takes seconds even on a busy machine.
        for attempt in range(4):
            answer = self.start_once()
            if answer.startswith("READY"):
                return answer
            if answer.startswith("FAILED obs exited"):
                print(f"real_obs.py: OBS ended as it started (start {attempt + 1}), starting it "
                      f"again{self.ended()}", file=sys.stderr, flush=True)
            else:
                os.killpg(self.obs.pid, signal.SIGKILL)
                self.obs.wait()
                print(f"real_obs.py: start {attempt + 1} of OBS did not answer, starting it "
                      "again on a fresh port", file=sys.stderr, flush=True)
            self.port = free_port()
            self.write_config()
        return answer

    def start_once(self):
        env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=self.config,
                   DISPLAY=self.display, QT_QPA_PLATFORM="xcb", LIBGL_ALWAYS_SOFTWARE="1")
        env.pop("WAYLAND_DISPLAY", None)
        self.obs = subprocess.Popen(
            ["obs", "--multi", "--disable-shutdown-check", "--minimize-to-tray",
             "--disable-missing-files-check"],
            env=env, cwd=self.root, stdout=self.log, stderr=self.log, start_new_session=True)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if self.obs.poll() is not None:
                return f"FAILED obs exited with {self.obs.returncode}"
            try:
                asyncio.run(self.hello())
                return f"READY {self.port} {PASSWORD} {self.recordings}"
            except (OSError, asyncio.TimeoutError, websockets.WebSocketException):
                time.sleep(0.5)
        return "FAILED obs did not answer within 60 s"

    async def hello(self):
        async with websockets.connect(f"ws://127.0.0.1:{self.port}", open_timeout=5) as ws:
            await asyncio.wait_for(ws.recv(), 5)

    def signal(self, number):
        if self.obs and self.obs.poll() is None:
            if number == signal.SIGKILL:
                os.killpg(self.obs.pid, number)
            else:
                self.obs.send_signal(number)
            try:
                self.obs.wait(30)
            except subprocess.TimeoutExpired:
                os.killpg(self.obs.pid, signal.SIGKILL)
                self.obs.wait()
        return "EXITED"

    def ended(self):
        """How OBS ended, for a failed answer; empty while it runs."""
        if not self.obs or self.obs.poll() is None:
            return ""
        self.log.flush()
        with open(os.path.join(self.root, "obs.log"), "rb") as output:
            tail = output.read()[-800:].decode("utf-8", "replace")
        crashes = os.path.join(self.config, "obs-studio", "crashes")
        reports = sorted(os.listdir(crashes)) if os.path.isdir(crashes) else []
        report = ""
        if reports:
            with open(os.path.join(crashes, reports[-1]), "rb") as crash:
                report = "; its crash report begins: " + repr(
                    crash.read(800).decode("utf-8", "replace"))
        return f" (obs exited with {self.obs.returncode}; its output ends: {tail!r}{report})"

    def close(self):
        self.signal(signal.SIGINT)
        if self.xvfb and self.xvfb.poll() is None:
            self.xvfb.terminate()
            self.xvfb.wait()
        self.log.close()
        # ZEVRIN_KEEP_OBS=1 keeps the folder, with obs.log, for a look after a failure.
        if not os.environ.get("ZEVRIN_KEEP_OBS"):
            shutil.rmtree(self.root, ignore_errors=True)


async def client(port, action):
    async with websockets.connect(f"ws://127.0.0.1:{port}", max_size=None) as ws:
        hello = json.loads(await ws.recv())["d"]
        identify = {"rpcVersion": 1}
        if "authentication" in hello:
            a = hello["authentication"]
            secret = base64.b64encode(
                hashlib.sha256((PASSWORD + a["salt"]).encode()).digest()).decode()
            identify["authentication"] = base64.b64encode(
                hashlib.sha256((secret + a["challenge"]).encode()).digest()).decode()
        await ws.send(json.dumps({"op": 1, "d": identify}))
        await ws.recv()
        return await action(ws)


async def request(ws, kind, data=None):
    d = {"requestType": kind, "requestId": kind}
    if data is not None:
        d["requestData"] = data
    await ws.send(json.dumps({"op": 6, "d": d}))
    while True:
        m = json.loads(await ws.recv())
        if m["op"] == 7 and m["d"]["requestId"] == kind:
            return m["d"]


async def until_state(ws, state):
    while True:
        m = json.loads(await asyncio.wait_for(ws.recv(), 30))
        if m["op"] == 5 and m["d"]["eventType"] == "RecordStateChanged" and \
                m["d"]["eventData"]["outputState"] == "OBS_WEBSOCKET_OUTPUT_" + state:
            return m["d"]["eventData"]


async def start(ws):
    await request(ws, "StartRecord")
    await until_state(ws, "STARTED")
    return "OK"


async def stop(ws):
    await request(ws, "StopRecord")
    data = await until_state(ws, "STOPPED")
    return "STOPPED " + data["outputPath"]


async def status(ws):
    d = (await request(ws, "GetRecordStatus"))["responseData"]
    return f"STATUS {str(d['outputActive']).lower()} {str(d['outputPaused']).lower()}"


def recorded(milliseconds):
    async def action(ws):
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            d = (await request(ws, "GetRecordStatus"))["responseData"]
            # Bytes too: a muxer that has written nothing yet can stall on a pause.
            if d["outputDuration"] >= milliseconds and d["outputBytes"] > 0:
                return "OK"
            await asyncio.sleep(0.1)
        return "FAILED the recording did not grow"
    return action


def create(name):
    async def action(ws):
        scene = (await request(ws, "GetCurrentProgramScene"))["responseData"]["currentProgramSceneName"]
        answer = await request(ws, "CreateInput", {
            "sceneName": scene, "inputName": name, "inputKind": "text_ft2_source_v2",
            "inputSettings": {"text": "unset"}})
        return "OK" if answer["requestStatus"]["result"] else "FAILED " + json.dumps(answer)
    return action


def text(name):
    async def action(ws):
        answer = await request(ws, "GetInputSettings", {"inputName": name})
        if not answer["requestStatus"]["result"]:
            return "FAILED " + json.dumps(answer)
        return "TEXT " + json.dumps(answer["responseData"]["inputSettings"].get("text", ""))
    return action


def rename(names):
    old, new = names.split("\t", 1)

    async def action(ws):
        answer = await request(ws, "SetInputName", {"inputName": old, "newInputName": new})
        return "OK" if answer["requestStatus"]["result"] else "FAILED " + json.dumps(answer)
    return action


async def request_and_state(ws, kind, state):
    # The state may come before the answer or after it.
    await ws.send(json.dumps({"op": 6, "d": {"requestType": kind, "requestId": kind}}))
    answered = changed = False
    while not (answered and changed):
        m = json.loads(await asyncio.wait_for(ws.recv(), 30))
        if m["op"] == 7 and m["d"]["requestId"] == kind:
            if not m["d"]["requestStatus"]["result"]:
                return "FAILED " + json.dumps(m["d"])
            answered = True
        elif m["op"] == 5 and m["d"]["eventType"] == "RecordStateChanged" and \
                m["d"]["eventData"]["outputState"] == "OBS_WEBSOCKET_OUTPUT_" + state:
            changed = True
    return "OK"


async def pause(ws):
    return await request_and_state(ws, "PauseRecord", "PAUSED")


async def resume(ws):
    return await request_and_state(ws, "ResumeRecord", "RESUMED")


def colour(name):
    async def action(ws):
        scene = (await request(ws, "GetCurrentProgramScene"))["responseData"]["currentProgramSceneName"]
        answer = await request(ws, "CreateInput", {
            "sceneName": scene, "inputName": name, "inputKind": "color_source_v3",
            "inputSettings": {"color": 0xFF000000, "width": 640, "height": 360}})
        return "OK" if answer["requestStatus"]["result"] else "FAILED " + json.dumps(answer)
    return action


def paint(argument):
    name, rgb = argument.rsplit(maxsplit=1)
    r, g, b = int(rgb[0:2], 16), int(rgb[2:4], 16), int(rgb[4:6], 16)

    async def action(ws):
        # OBS keeps colours as 0xAABBGGRR.
        answer = await request(ws, "SetInputSettings", {
            "inputName": name, "inputSettings": {"color": 0xFF000000 | b << 16 | g << 8 | r}})
        return "OK" if answer["requestStatus"]["result"] else "FAILED " + json.dumps(answer)
    return action


# Far apart, so that none is taken for another after encoding; none is black.
PALETTE = [(r, g, b) for r in (0x20, 0x80, 0xE0) for g in (0x20, 0x80, 0xE0)
           for b in (0x20, 0x80, 0xE0)][1:]


def paints(argument):
    name, count = argument.rsplit(maxsplit=1)
    # Spaced unevenly, so that the changes fall at every phase of OBS's frames.
    spacing = random.Random(int(count))

    async def action(ws):
        painted = []
        for n in range(int(count)):
            r, g, b = PALETTE[n % len(PALETTE)]
            asked = time.time()
            answer = await request(ws, "SetInputSettings", {
                "inputName": name, "inputSettings": {"color": 0xFF000000 | b << 16 | g << 8 | r}})
            answered = time.time()
            if not answer["requestStatus"]["result"]:
                return "FAILED " + json.dumps(answer)
            painted.append(f"{asked:.6f},{answered:.6f},{r:02X}{g:02X}{b:02X}")
            await asyncio.sleep(spacing.uniform(0.1, 0.2))
        return "PAINTED " + " ".join(painted)
    return action


def file_format(extension):
    async def action(ws):
        answer = await request(ws, "SetProfileParameter", {
            "parameterCategory": "SimpleOutput", "parameterName": "RecFormat",
            "parameterValue": extension})
        return "OK" if answer["requestStatus"]["result"] else "FAILED " + json.dumps(answer)
    return action


async def stats(ws):
    d = (await request(ws, "GetStats"))["responseData"]
    return "STATS " + " ".join(str(d[key]) for key in (
        "renderSkippedFrames", "renderTotalFrames", "outputSkippedFrames", "outputTotalFrames"))


def screenshot_colour(data_url):
    # A BMP from Qt's writer: bottom-up rows of blue, green, red; the frame is one colour.
    data = base64.b64decode(data_url.split(",", 1)[1])
    offset = int.from_bytes(data[10:14], "little")
    blue, green, red = data[offset], data[offset + 1], data[offset + 2]
    return red, green, blue


def shows(rgb):
    wanted = int(rgb[0:2], 16), int(rgb[2:4], 16), int(rgb[4:6], 16)

    async def action(ws):
        scene = (await request(ws, "GetCurrentProgramScene"))["responseData"]["currentProgramSceneName"]
        # Generous: OBS on software GL beside a loaded machine may draw seconds late.
        deadline = time.monotonic() + 120
        seen = None
        while time.monotonic() < deadline:
            answer = await request(ws, "GetSourceScreenshot", {
                "sourceName": scene, "imageFormat": "bmp", "imageWidth": 8, "imageHeight": 8})
            if not answer["requestStatus"]["result"]:
                return "FAILED " + json.dumps(answer)
            seen = screenshot_colour(answer["responseData"]["imageData"])
            if all(abs(a - b) < 40 for a, b in zip(seen, wanted)):
                return "OK"
            await asyncio.sleep(0.01)
        return f"FAILED the scene shows {seen}, not {wanted}"
    return action


def main():
    # Source names and texts are UTF-8 whatever the locale the tests run under.
    sys.stdin.reconfigure(encoding="utf-8")
    sys.stdout.reconfigure(encoding="utf-8")
    obs = OBS()
    try:
        say(obs.launch())
        for line in sys.stdin:
            words = line.split(maxsplit=1)
            if not words:
                continue
            command, argument = words[0], (words[1].strip() if len(words) > 1 else "")
            try:
                if command == "quit":
                    break
                elif command == "start":
                    say(asyncio.run(client(obs.port, start)))
                elif command == "stop":
                    say(asyncio.run(client(obs.port, stop)))
                elif command == "status":
                    say(asyncio.run(client(obs.port, status)))
                elif command == "recorded":
                    say(asyncio.run(client(obs.port, recorded(int(argument)))))
                elif command == "sigint":
                    say(obs.signal(signal.SIGINT))
                elif command == "sigkill":
                    say(obs.signal(signal.SIGKILL))
                elif command == "launch":
                    say(obs.launch())
                elif command == "create":
                    say(asyncio.run(client(obs.port, create(argument))))
                elif command == "text":
                    say(asyncio.run(client(obs.port, text(argument))))
                elif command == "rename":
                    say(asyncio.run(client(obs.port, rename(argument))))
                elif command == "pause":
                    say(asyncio.run(client(obs.port, pause)))
                elif command == "resume":
                    say(asyncio.run(client(obs.port, resume)))
                elif command == "colour":
                    say(asyncio.run(client(obs.port, colour(argument))))
                elif command == "paint":
                    say(asyncio.run(client(obs.port, paint(argument))))
                elif command == "shows":
                    say(asyncio.run(client(obs.port, shows(argument))))
                elif command == "paints":
                    say(asyncio.run(client(obs.port, paints(argument))))
                elif command == "format":
                    say(asyncio.run(client(obs.port, file_format(argument))))
                elif command == "stats":
                    say(asyncio.run(client(obs.port, stats)))
                else:
                    say("FAILED unknown command")
            except Exception as error:  # the test reads the failure from the answer
                say("FAILED", repr(error).replace("\n", " ") + obs.ended().replace("\n", " | "))
    finally:
        obs.close()


if __name__ == "__main__":
    main()
