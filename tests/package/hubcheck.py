"""What the checks of the hub package share: a real mosquitto on a loopback
port of the check's own, a pseudo-terminal standing in for the serial port,
and corvina-mqtt run as a service would run it, answering one press.

Every wait is for a state (a log line, the bytes on the line) and bounded;
none is a fixed time."""

import grp
import os
import select
import socket
import subprocess
import tempfile
import termios
import time
import tty

USER = "corvina"
PASSWORD = "hub check's secret"
# A bound on every wait: a service that has not answered by then never will.
BOUND = 60.0


class CheckFailed(Exception):
    pass


def free_loopback_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Output:
    """A program's standard error, read as it comes."""

    def __init__(self, process):
        self.process = process
        self.text = ""
        os.set_blocking(process.stderr.fileno(), False)

    def poll(self, seconds):
        ready, _, _ = select.select([self.process.stderr], [], [], seconds)
        if ready:
            chunk = self.process.stderr.read()
            if chunk:
                self.text += chunk.decode("utf-8", "replace")

    def wait_for(self, part):
        end = time.monotonic() + BOUND
        while part not in self.text:
            if time.monotonic() > end or (self.process.poll() is not None and not self._more()):
                return False
            self.poll(0.2)
        return True

    def _more(self):
        before = len(self.text)
        self.poll(0)
        return len(self.text) > before


class Broker:
    """mosquitto on 127.0.0.1, a password for USER, in a folder of its own."""

    def __init__(self, folder):
        self.folder = folder
        self.port = free_loopback_port()
        passwd = os.path.join(folder, "passwd")
        subprocess.run(["mosquitto_passwd", "-c", "-b", passwd, USER, PASSWORD], check=True)
        conf = os.path.join(folder, "mosquitto.conf")
        with open(conf, "w") as f:
            # As root it would become its own user, which cannot read here.
            f.write(f"listener {self.port} 127.0.0.1\nallow_anonymous false\npassword_file {passwd}\n"
                    "persistence false\nlog_dest stderr\nuser root\n")
        mosquitto = "/usr/sbin/mosquitto" if os.path.exists("/usr/sbin/mosquitto") else "mosquitto"
        self.process = subprocess.Popen([mosquitto, "-c", conf], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.log = Output(self.process)
        if not self.log.wait_for(" running"):
            self.stop()
            raise CheckFailed("mosquitto did not start: " + self.log.text)

    def client_args(self):
        return ["-h", "127.0.0.1", "-p", str(self.port), "-u", USER, "-P", PASSWORD]

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=BOUND)


class Pty:
    """A pseudo-terminal whose far side the service opens as its port;
    reachable by the serial devices' group alone, as a USB adapter is."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave, termios.TCSANOW)
        self.path = os.ttyname(self.slave)
        os.chown(self.path, 0, grp.getgrnam("dialout").gr_gid)
        os.chmod(self.path, 0o660)

    def read(self, count):
        """At most count bytes, as they come; fewer if the line falls silent
        past the bound."""
        got = b""
        end = time.monotonic() + BOUND
        while len(got) < count and time.monotonic() < end:
            ready, _, _ = select.select([self.master], [], [], 0.5)
            if ready:
                got += os.read(self.master, count - len(got))
        return got

    def close(self):
        os.close(self.master)
        os.close(self.slave)


def write_settings(path, broker, pty, mode=None):
    with open(path, "w") as f:
        f.write("# written by the hub package's check\n"
                f"port = {pty.path}\nmqtt_host = 127.0.0.1\nmqtt_port = {broker.port}\n"
                f"mqtt_user = {USER}\nmqtt_password = {PASSWORD}\nmqtt_discovery = off\n")
    if mode is not None:
        os.chmod(path, mode)


def press_on_the_line(command, env, broker, pty, key, expected):
    """Starts the service (command, env), waits until it is online at the
    broker, publishes one press of key and reads the line: it must carry
    exactly the bytes expected. Returns the service's log."""
    service = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    log = Output(service)
    try:
        online = subprocess.run(["mosquitto_sub", *broker.client_args(), "-t", "corvina/availability", "-C", "1",
                                 "-W", str(int(BOUND))], capture_output=True, text=True)
        if online.stdout.strip() != "online":
            log.poll(0.5)
            raise CheckFailed("corvina-mqtt did not come online at the broker: " + online.stdout + online.stderr +
                              log.text)
        subprocess.run(["mosquitto_pub", *broker.client_args(), "-t", "corvina/key/set", "-m", key], check=True)
        line = pty.read(len(expected))
        if line != expected:
            log.poll(0.5)
            raise CheckFailed(f"the press of {key} put {len(line)} bytes on the line, not the {len(expected)} of "
                              f"corvina-send --encode {key}" + (" (other bytes)" if len(line) == len(expected) else "")
                              + "\n" + log.text)
    finally:
        if service.poll() is None:
            service.terminate()
        try:
            service.wait(timeout=BOUND)
        except subprocess.TimeoutExpired:
            service.kill()
            service.wait()
    log.poll(0)
    if service.returncode != 0:
        raise CheckFailed(f"corvina-mqtt ended with status {service.returncode} on SIGTERM\n" + log.text)
    if PASSWORD in log.text:
        raise CheckFailed("corvina-mqtt logged the broker's password")
    return log.text


def scratch():
    return tempfile.TemporaryDirectory(prefix="corvina-hub-check-")
