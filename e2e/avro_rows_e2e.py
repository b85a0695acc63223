"""Our Avro rows read by an independent reader: tables imported with vorla, their schema and rows
written by tools/avro_rows, decoded with python3-avro and compared with what
`vorla export --format jsonl` says the cells hold."""

import datetime
import io
import json
import os
import struct
import subprocess
import tempfile
import unittest

import avro.io
import avro.schema

import harness

UTC = datetime.timezone.utc

# Every kind of cell, nulls in every column, a changed column name, date-times on both sides of
# 1970 with digits below the millisecond.
CSV = (
    "id,big,f,d,name,at,lat itude,1st\n"
    "1,9000000000,0.1,2.5,anna,1969-12-31 23:59:59.999500,45.5,x\n"
    ",-9000000000,-1.5,,,1970-01-01 00:00:00.000001,,y\n"
    "-2147483647,,,1e300,\"h\u00e9 \"\"q\"\" \U0001F600\",,-0.25,\n"
    "2147483647,9223372036854775807,3.4e38,-1e-300,\"a,b\",1900-02-28 12:34:56.789012,nan,z\n"
)
TYPES = "INT,BIG INT,FLOAT,BIG FLOAT,TEXT,DATETIME,LATITUDE,TEXT"


def run(*command):
    return subprocess.run(command, capture_output=True, timeout=60)


class AvroRowsTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def table(self, csv, types=None):
        source = os.path.join(self.dir.name, "in.csv")
        path = os.path.join(self.dir.name, "t.vorla")
        with open(source, "wb") as f:
            f.write(csv.encode("utf-8", "surrogateescape"))
        done = run(harness.program("vorla"), "import", source, path, *(("--types", types) if types else ()))
        self.assertEqual(done.returncode, 0, done.stderr)
        return path

    def decoded(self, path, *options):
        """The schema avro_rows writes for the table, and its rows as python3-avro reads them."""
        done = run(harness.program("avro_rows"), path, *options)
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = done.stdout.decode().split("\n")
        self.assertEqual(lines[-1], "")
        schema = avro.schema.parse(lines[0])
        reader = avro.io.DatumReader(schema)
        rows = []
        for line in lines[1:-1]:
            data = bytes.fromhex(line)
            stream = io.BytesIO(data)
            rows.append(reader.read(avro.io.BinaryDecoder(stream)))
            self.assertEqual(stream.tell(), len(data), "bytes left after the row")
        return json.loads(lines[0]), rows

    def exported(self, path):
        done = run(harness.program("vorla"), "export", "--format", "jsonl", path)
        self.assertEqual(done.returncode, 0, done.stderr)
        return [json.loads(line) for line in done.stdout.decode().splitlines()]

    def test_rows_read_back_as_vorla_exports_them(self):
        for unit, per_second in (("micros", 1000000), ("millis", 1000)):
            with self.subTest(unit):
                path = self.table(CSV, TYPES)
                schema, rows = self.decoded(path, *(("--millis",) if unit == "millis" else ()))
                exported = self.exported(path)
                self.assertEqual(len(rows), len(exported))
                names = [(f["name"], f.get("doc", f["name"])) for f in schema["fields"]]
                self.assertEqual(names, [("id", "id"), ("big", "big"), ("f", "f"), ("d", "d"),
                                         ("name", "name"), ("at", "at"), ("lat_itude", "lat itude"),
                                         ("_1st", "1st")])
                for number, (row, cells) in enumerate(zip(rows, exported)):
                    for field, column in names:
                        with self.subTest(row=number, column=column):
                            self.check_cell(row[field], cells[column], column, per_second)

    def check_cell(self, value, cell, column, per_second):
        if column == "at":
            if cell is None:
                self.assertIsNone(value)
                return
            exact = datetime.datetime.strptime(cell, "%Y-%m-%d %H:%M:%S.%f").replace(tzinfo=UTC)
            # The instant in the schema's unit, rounded toward the past.
            since = exact - datetime.datetime(1970, 1, 1, tzinfo=UTC)
            units = (since // datetime.timedelta(microseconds=1)) * per_second // 1000000
            self.assertEqual(value, datetime.datetime(1970, 1, 1, tzinfo=UTC)
                             + datetime.timedelta(microseconds=units * 1000000 // per_second))
        elif column == "f" and cell is not None:
            # The float as stored: the shortest text export writes reads back to it.
            self.assertEqual(value, struct.unpack("<f", struct.pack("<f", cell))[0])
        elif column == "lat itude" and value is not None and value != value:
            self.assertIsNone(cell)  # export writes a NaN as null; Avro keeps it a double
        else:
            self.assertEqual(value, cell)

    def test_a_column_without_nulls_is_no_union(self):
        schema, rows = self.decoded(self.table("n,t\n1,a\n2,b\n", "INT,TEXT"), "--name", "Row", "--namespace", "x.y")
        self.assertEqual(schema, {"type": "record", "name": "Row", "namespace": "x.y",
                                  "fields": [{"name": "n", "type": "int"}, {"name": "t", "type": "string"}]})
        self.assertEqual(rows, [{"n": 1, "t": "a"}, {"n": 2, "t": "b"}])

    def test_refusals_name_what_is_wrong(self):
        cases = (
            ("a b,a_b\n1,2\n", "INT,INT", (), b"avro_rows: columns 'a b' and 'a_b' both become the Avro field 'a_b'\n"),
            ("t\nok\n\udcff\n", "TEXT", (),
             b"avro_rows: row 1, column 't': the text is not valid UTF-8, which an Avro string must be\n"),
            ("n\n1\n", "INT", ("--name", "1x"),
             b"avro_rows: the record name '1x' is not an Avro name ([A-Za-z_][A-Za-z0-9_]*)\n"),
        )
        for csv, types, options, message in cases:
            with self.subTest(message=message):
                done = run(harness.program("avro_rows"), self.table(csv, types), *options)
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stderr, message)


if __name__ == "__main__":
    unittest.main()
