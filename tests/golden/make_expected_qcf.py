#!/usr/bin/env python3
"""Writes the expected configuration file (*.qcf) of a map file, for the golden tests.

An independent second implementation of the conversion, written from the file formats and
the conversion rules and kept deliberately plain: it shares no code with the C++ program, so
a golden file made here checks the program rather than repeating it.

    python3 tests/golden/make_expected_qcf.py examples/worked.map examples/worked.expected.qcf
"""

import sys

# --- reading a map file -------------------------------------------------------------------

# Windows-1251 as the program reads it: Python's table, with 0x98 kept as U+0098.
def decode_cp1251(data):
    return "".join("\u0098" if b == 0x98 else bytes([b]).decode("cp1251") for b in data)


def decode(data):
    if data.startswith(b"\xef\xbb\xbf"):
        text = data[3:].decode("utf-8")
    elif data.startswith(b"\xff\xfe"):
        text = data[2:].decode("utf-16-le")
    elif data.startswith(b"\xfe\xff"):
        text = data[2:].decode("utf-16-be")
    else:
        text = decode_cp1251(data)
    return text.split("\0", 1)[0]


def split_lines(text):
    """CR, LF and CR LF each end a line; a break at the very end opens no further line."""
    lines, current, i = [], [], 0
    while i < len(text):
        c = text[i]
        if c in "\r\n":
            lines.append("".join(current))
            current = []
            if c == "\r" and i + 1 < len(text) and text[i + 1] == "\n":
                i += 1
        else:
            current.append(c)
        i += 1
    if current:
        lines.append("".join(current))
    return lines


def left_trim(line):
    i = 0
    while i < len(line) and ord(line[i]) <= 0x20:
        i += 1
    return line[i:]


# --- templates -----------------------------------------------------------------------------

ALPHABET = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"


def encode_packed(text):
    out, acc, held = [], 0, 0
    for b in text.encode("cp1251"):
        acc = acc * 256 + b
        held += 8
        while held >= 6:
            held -= 6
            out.append(ALPHABET[acc >> held])
            acc %= 1 << held
    return "".join(out)


def encode_padded(text):
    data = text.encode("cp1251")
    out = []
    for g in range(0, len(data), 3):
        b0, b1, b2 = (list(data[g:g + 3]) + [0, 0])[:3]
        for d in (b0 >> 2, ((b0 & 3) << 4) | (b1 >> 4), ((b1 & 15) << 2) | (b2 >> 6), b2 & 63):
            out.append("=" if d == 0 else ALPHABET[d])
    return "".join(out)


def script(*lines):
    return "".join(line + "\r\n" for line in lines)


BUS_SCRIPT = script(
    "-- инициализация", " function OnInit()", " end",
    "-- деинициализация", " function OnClose()", " end",
    "-- функция,выполняющаяся перед попыткой чтения устройств", " function OnBeforeReading()", " end",
    "-- функция,выполняющаяся после попытки чтения устройств", " function OnAfterReading()", " end")
DEVICE_SCRIPT = script(
    "-- инициализация", " function OnInit()", " end",
    "-- деинициализация", " function OnClose()", " end",
    "-- функция,выполняющаяся перед чтением тегов", " function OnBeforeReading()", " end",
    "-- функция,выполняющаяся после чтения тегов", " function OnAfterReading()", " end")
TAG_READ_SCRIPT = script(
    "-- инициализация ", " function OnInit()", " end",
    "-- деинициализация", " function OnClose()", " end",
    "-- обработка", " function OnRead()", " end")
TAG_WRITE_SCRIPT = script(
    "-- инициализация ", " function OnInit()", " end",
    "-- деинициализация", " function OnClose()", " end",
    "-- обработка", " function OnWrite()", " end")


def main_lines(first_stamp):
    return (["Category=Main", "NameInTree=Сервер", "Comment= ", "CreateLogFile=false",
             "MaxSizeRecords=100", "MaxSizeDisplay=256", "LogInfo=false", "LogWarning=false",
             "LogError=false", "LogTrace=false", "LogWrite=false", "LogScript=false",
             "OPCUAEnable=false", "OPCUAPort=55000", "OPCUAConfig1= ", "OPCUAConfig2= ",
             "OPCUAConfig3= ", "OPC61850Enable=false", "OPC61850Port=102", "OPC61850Config1= ",
             "OPC61850Config2= ", "OPC61850Config3= ", "RemoteNode=false", "RemotePort=52525",
             "WebServer=false", "WebPort=80", "WebConfig1=false", "WebConfig2=false",
             "WebConfig3=false", "Invisible=false", "OpenFromTray=true", "RZ1=" + first_stamp]
            + ["RZ%d=false" % i for i in range(2, 10)])


def reserve_flags():
    return ["RZ0%d=false" % i for i in range(1, 10)]


def bus_lines(name, node_type):
    return (["Category=Bus", "NameInTree=" + name, "Comment=" + name, "Enabled=true",
             "TypeNode=" + node_type, "IPAddress=127.0.0.1", "IPPort=502", "TCPBreakTimeOut=30",
             "TCPTBreakTimeOut=мин", "COMPort=1", "COMSpeed=9600", "COMData=8", "COMParitet=Нет",
             "COMStop=1", "GSMModem=false", "ModemWaitConnect=60", "ModemBreakTimeOut=1000",
             "ModemTBreakTimeOut=мс", "ModemPhoneNumber= ",
             "ModemInitString=ATE0Q0V1X4&C0&D2&S1S0=0S7=60+CBST=71,0,1", "CharacterInterval=0",
             "EnableScript=false", "SourceCodeScript=" + encode_packed(BUS_SCRIPT),
             "CycleOnTimer=100", "RemoteNode=false", "RemoteIp=127.0.0.1", "RemotePort=52525",
             "Invisible=false"] + reserve_flags())


def device_lines(name):
    return (["Category=Device", "NameInTree=" + name, "Comment=" + name, "Enabled=true",
             "TypeDevice=MODBUS", "Address=1", "AnswerTimeOut=1000", "RepeatCount=3",
             "RepeatConnection=10", "ReinitNode=false", "ReadingInterval=1000",
             "TReadingInterval=мс", "BReadingInterval=0", "TBReadingInterval=мс", "StartNow=true",
             "WriteCoilsSingle=true", "WriteHoldingsSingle=true", "PreambulaEnable=false",
             "Preambula=", "OwnerIpEnable=false", "OwnerIp=127.0.0.1", "OwnerPort=502",
             "EnableScript=false", "SourceCodeScript=" + encode_packed(DEVICE_SCRIPT),
             "EnableGroupQ=true", "MaxCountCoils=2000", "MaxCountDiscreteInputs=2000",
             "MaxCountHoldingsRegisters=125", "MaxCountInputRegisters=125",
             "MaxCountBreakInRegisters=0", "Invisible=false", "ProtocolIsAscii=false"]
            + reserve_flags())


def group_lines(name):
    return (["Category=Group", "NameInTree=" + name, "Comment=" + name, "Level=0",
             "Enabled=true", "Invisible=false"] + reserve_flags())


def tag_lines(name):
    return ["Category=Teg", "NameInTree=" + name, "Comment=" + name, "Enabled=true",
            "Address=0", "Region=HOLDING_REGISTERS", "Type=int32", "TypeInDevice=int16",
            "Access=ReadWrite", "ChangeBytes=true", "StringChangeBytes=10325476",
            "CountBytes=1", "TypeString=ascii", "TegCalculation=false", "KoffA=1.0",
            "KoffB=0.0", "IsWriteRegister=false", "AddressWriteRegister=0",
            "IsBitFromData=false", "NumberBitFromData=0", "ReadAfterWrite=false",
            "IsBoundRegister=false", "EnableProgramAfterTagRead=false",
            "SourceCodeRead=" + encode_packed(TAG_READ_SCRIPT),
            "EnableProgramBeforeTagWrite=false",
            "SourceCodeWrite=" + encode_packed(TAG_WRITE_SCRIPT), "Level=0", "IsHDA=false",
            "HDACountRecords=1000", "HDASaveToFile=false", "HDASaveAutomatic=true",
            "HDASaveIfChange=false", "Invisible=false", "RZ01=false"]


def set_value(lines, name, value):
    """The first line of that name (any letter case) gets the value; an empty value removes it."""
    for i, line in enumerate(lines):
        if "=" in line and line.split("=", 1)[0].lower() == name.lower():
            if value:
                lines[i] = name + "=" + value
            else:
                del lines[i]
            return
    if value:
        lines.append(name + "=" + value)


# --- conversion ----------------------------------------------------------------------------

class Node:
    def __init__(self, text, props):
        self.text, self.props, self.children = text, props, []


class MapError(Exception):
    pass


def value_of(line):
    return line.split("=", 1)[1] if "=" in line else line


def split_fields(text):
    """Fields at "#"; the one empty field after a final "#" is dropped (map lines hold no CR/LF)."""
    if text == "":
        return []
    fields = text.split("#")
    if fields[-1] == "":
        fields.pop()
    return fields


def address_of(field):
    if not field or any(c not in "0123456789abcdefABCDEF" for c in field) or int(field, 16) > 0xFFFFFFFF:
        raise MapError("'x%s' is not a valid integer value" % field)
    value = int(field, 16)
    return str(value - (1 << 32) if value >= 1 << 31 else value)


TYPES = {"bool": ("bool", "bool"), "long": ("int32", "int32"), "real": ("float", "float"),
         "int": ("int32", "int16")}
REGIONS = {("reg", True): ("INPUT_REGISTERS", "ReadOnly"),
           ("reg", False): ("HOLDING_REGISTERS", "ReadWrite"),
           ("bit", True): ("DISCRETE_INPUTS", "ReadOnly"),
           ("bit", False): ("COILS", "ReadWrite")}


def build_tree(lines):
    server = Node("Сервер", None)  # its lines need the tree; see write_document
    header = {"Baudrate": "", "Address": "", "Period": ""}
    for line in lines:
        if line.startswith(";"):
            continue
        for word in header:
            if word in line:
                header[word] = value_of(line)
    bus = Node("COM1", bus_lines("COM1", "COM"))
    set_value(bus.props, "COMSpeed", header["Baudrate"])
    server.children.append(bus)
    device = Node("Segnetics", device_lines("Segnetics"))
    set_value(device.props, "Address", header["Address"])
    set_value(device.props, "ReadingInterval", header["Period"])
    bus.children.append(device)

    state = Pass2(device)
    for number, line in enumerate(lines, 1):
        if line.startswith(";"):
            continue
        try:
            state.convert(line)
        except MapError as error:
            raise MapError("%s\nСтрока %d: %s" % (error, number, line))
    return server


class Pass2:
    """Groups and tags; direction, type and the renaming counter live across groups."""

    def __init__(self, device):
        self.device, self.direction, self.kind, self.group = device, "", "", None
        self.names, self.groups, self.renamed = [], 0, 0

    def convert(self, line):
        if "[Request" in line:
            self.groups += 1
            self.names = []
            self.group = Node("Group%d" % self.groups, group_lines("Group%d" % self.groups))
            set_value(self.group.props, "Level", "3")
            self.device.children.append(self.group)
        if "Direction" in line:
            self.direction = value_of(line)
        if "Type" in line:
            self.kind = value_of(line)
        if "var" in line:
            self.add_tag(line)

    def add_tag(self, line):
        fields = split_fields(value_of(line))
        if not fields:
            raise MapError("List index out of bounds (0)")
        address = address_of(fields[0])
        if len(fields) < 2:
            raise MapError("List index out of bounds (1)")
        if len(fields) == 2:
            eq = line.find("=")
            name = line if eq < 0 else line[:eq] + line[eq + 256:]
        else:
            name = fields[2]
        if name in self.names:
            self.renamed += 1
            name = "%s_(S%d)" % (name, self.renamed)
        self.names.append(name)
        if self.group is None:
            raise MapError("Переменная вне секции [Request]")
        tag = Node(name, tag_lines(name))
        set_value(tag.props, "Level", "4")
        set_value(tag.props, "Address", address)
        set_value(tag.props, "Comment", fields[3] if len(fields) > 3 else "")
        type_name, type_in_device = TYPES.get(fields[1], ("int32", "int16"))
        set_value(tag.props, "Type", type_name)
        set_value(tag.props, "TypeInDevice", type_in_device)
        if self.kind in ("reg", "bit"):
            region, access = REGIONS[(self.kind, self.direction == "read")]
            set_value(tag.props, "Region", region)
            set_value(tag.props, "Access", access)
        self.group.children.append(tag)


# --- writing the document ------------------------------------------------------------------

def pre_order(node):
    yield node
    for child in node.children:
        yield from pre_order(child)


def checksum(root, limit):
    """Sum of the UTF-16 code units of the first `limit` node texts, then "{:}"."""
    total = 0
    for node in list(pre_order(root))[:limit]:
        data = node.text.encode("utf-16-le")
        total += sum(int.from_bytes(data[k:k + 2], "little") for k in range(0, len(data), 2))
    return str(total) + "{:}"


def in_cp1251(c):
    if c == "\u0098":
        return False
    try:
        c.encode("cp1251")
        return True
    except UnicodeEncodeError:
        return False


def escape(text):
    out = []
    for c in text:
        code = ord(c)
        if c in '&<>"\t\n\r':
            out.append({"&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;",
                        "\t": "&#9;", "\n": "&#10;", "\r": "&#13;"}[c])
        elif code < 0x20 or code in (0xFFFE, 0xFFFF) or 0xD800 <= code <= 0xDFFF:
            out.append("?")
        elif not in_cp1251(c):
            out.append("&#%d;" % code)
        else:
            out.append(c)
    return "".join(out)


def write_document(server):
    # The server template's own RZ1 value is computed while the tree holds the server alone.
    server.props = main_lines(encode_padded(checksum(Node("Сервер", None), 32)) + ":::EMPTYLOCKS:::")
    out = ['<?xml version="1.0" encoding="Windows-1251"?>',
           '<Root xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" '
           'xmlns:xsd="http://www.w3.org/2001/XMLSchema">']

    def element(node, level):
        out.append("\t" * level + "<Element>")
        for line in node.props:
            name, value = line.split("=", 1) if "=" in line else ("", line)
            out.append("\t" * (level + 1) + '<Property value = "%s" name = "%s"  />'
                       % (escape(value), escape(name)))
        for child in node.children:
            element(child, level + 1)
        out.append("\t" * level + "</Element>")

    element(server, 0)
    out.append("</Root>")

    stamp = encode_padded(checksum(server, 32) + ":::EMPTYLOCKS:::")
    in_main = False
    for i, line in enumerate(out):
        if 'value = "Main" name = "Category' in line:
            in_main = True
        if 'value = "Bus" name = "Category' in line:
            in_main = False
        if in_main and 'name = "RZ1' in line:
            in_main = False
            out[i] = '\t<Property value = "%s" name = "RZ1"  />' % stamp
    return "".join(line + "\r\n" for line in out).encode("cp1251")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], "rb") as f:
        lines = [left_trim(line) for line in split_lines(decode(f.read()))]
    try:
        tree = build_tree(lines)
    except MapError as error:
        sys.exit("%s: %s" % (sys.argv[1], error))
    document = write_document(tree)
    with open(sys.argv[2], "wb") as f:
        f.write(document)


if __name__ == "__main__":
    main()
