#!/usr/bin/env python3
"""Prints the share of a target's own code that its corpus reaches: code
regions executed at least once, over the regions of the product functions
the target is about (not of everything linked into it).

    coverage.py <llvm-cov export JSON> <target>
"""
import json
import sys

# The product functions each target exists to exercise, by name.
FUNCTIONS = {
    "command_line": ["ParseCommandLine", "ParseLinkKindOption", "KindFromCode", "TextAfter",
                     "ParseInternalOption", "ParseOption", "NextCommandToken", "ParseDecimal"],
    "dialog_helpers": ["NextPathSelection", "PlaceOverOwner"],
    "language_file": ["LoadUiStrings", "UnescapeInPlace", "UiTextFitsArguments", "CountFormatArguments",
                      "HoldsAtMostOne", "GetUiString"],
    "link_path": ["ComposeLinkPath", "SplitItemName", "BuildLinkName", "ApplyRenameMask", "SplitDestination",
                  "ToFullPath", "ToLongPath"],
    "list_file": ["LoadItems", "ReadListFile", "SplitListLines", "AppendItem", "ResolveInto",
                  "DropTrailingBackslash", "SplitDestination"],
    "path_helpers": ["NextCommandToken", "ParseDecimal", "ToLongPath", "ToFullPath", "HasRelativePlaceholder",
                     "DeriveSettingsPathsFrom"],
    "relaunch_line": ["FormatRelaunchParameters", "HasDoubleQuote", "KindCode", "ParseCommandLine",
                      "ParseOption", "ParseInternalOption", "ParseLinkKindOption", "KindFromCode", "LoadItems",
                      "SplitDestination", "ComposeLinkPath"],
    "settings_file": ["LoadSettings", "ReadSetting", "ReadSwitch", "AcceptedFontSize"],
    "rename_mask": ["ApplyRenameMask", "SplitItemName", "BuildLinkName"],
    "reparse_record": ["BuildReparseRecord", "PutName", "PutU16", "PutU32"],
}


def mangled_name_holds(mangled, name):
    # Itanium mangling writes a plain name as its length and its text.
    return f"{len(name)}{name}" in mangled


def main():
    data = json.load(open(sys.argv[1]))
    wanted = FUNCTIONS[sys.argv[2]]
    total = reached = 0
    for export in data["data"]:
        for function in export["functions"]:
            if not any(mangled_name_holds(function["name"], n) for n in wanted):
                continue
            if not any("/src/" in f for f in function["filenames"]):
                continue
            for region in function["regions"]:
                if region[7] != 0:  # code regions only
                    continue
                total += 1
                reached += region[4] > 0
    if total == 0:
        print("-")
    else:
        print(f"{reached}/{total} regions ({100 * reached // total}%)")


if __name__ == "__main__":
    main()
