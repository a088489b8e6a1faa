"""Clears or checks the folder where the sanitized program writes its reports in the e2e run.

The app under test is started and ended by the harness, which neither keeps its standard error
nor, for every test, its exit status, so the sanitizers write their reports to files instead
(log_path) and this check fails the run when any exists.

    sanitizer_reports.py clear DIR
    sanitizer_reports.py check DIR
"""

import shutil
import sys
from pathlib import Path


def main(argv):
    if len(argv) != 3 or argv[1] not in ("clear", "check"):
        print(__doc__, file=sys.stderr)
        return 2
    folder = Path(argv[2])
    if argv[1] == "clear":
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)
        return 0
    reports = sorted(p for p in folder.iterdir() if p.is_file()) if folder.is_dir() else []
    for report in reports:
        print(f"==== {report}")
        print(report.read_text(errors="replace"))
    if reports:
        print(f"{len(reports)} sanitizer report(s) in {folder}", file=sys.stderr)
        return 1
    print(f"no sanitizer reports in {folder}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
