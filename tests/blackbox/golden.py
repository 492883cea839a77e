"""What the black-box tests share: comparison with the golden files of tests/golden, and the
JUnit schema kept beside these tests (schema/README.md says where it comes from).

The programs whose reports are compared fix their clock, so times need no masking. With
UPDATE_GOLDEN=1 (a build configured with CLI_PARSE_UPDATE_GOLDEN=ON sets it) the files are
rewritten instead of compared."""
import os
import pathlib
import shutil
import subprocess
import tempfile

GOLDEN_DIR = pathlib.Path(os.environ.get("GOLDEN_DIR", pathlib.Path(__file__).parent.parent / "golden"))
UPDATE = os.environ.get("UPDATE_GOLDEN", "0") == "1"
SCHEMA = pathlib.Path(__file__).resolve().parent / "schema" / "jenkins-xunit-junit-10.xsd"


def assert_golden(case, name, text):
    """Fails `case` unless `text` equals the golden file `name` byte for byte."""
    path = GOLDEN_DIR / name
    if UPDATE:
        path.write_bytes(text.encode("utf-8"))
        return
    case.assertTrue(path.exists(), f"missing golden file {path}")
    case.assertEqual(text, path.read_bytes().decode("utf-8"), f"differs from {path}")


def assert_valid_junit(case, text):
    """Fails `case` unless the JUnit document `text` validates against the schema."""
    xmllint = shutil.which("xmllint")
    case.assertIsNotNone(xmllint, "xmllint is needed (Debian's libxml2-utils; tools/install-deps installs it)")
    case.assertTrue(SCHEMA.exists(), f"missing schema {SCHEMA}")
    with tempfile.TemporaryDirectory() as folder:
        document = pathlib.Path(folder) / "report.xml"
        document.write_text(text, encoding="utf-8")
        check = subprocess.run([xmllint, "--noout", "--schema", str(SCHEMA), str(document)],
                               capture_output=True, text=True)
        case.assertEqual(check.returncode, 0, check.stderr)


def golden_bytes(name):
    """The golden file `name` as it is stored."""
    return (GOLDEN_DIR / name).read_bytes()
