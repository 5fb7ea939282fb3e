"""Everything under a folder as it is, to tell that a run left a person's
things alone: each name with its kind, mode and bytes (a link with what it
points to, never followed)."""
import os


def tree(folder):
    out = {}
    for base, folders, files in os.walk(folder):
        for name in folders + files:
            path = os.path.join(base, name)
            st = os.lstat(path)
            if os.path.islink(path):
                what = ("link", os.readlink(path))
            elif os.path.isdir(path):
                what = ("folder", None)
            elif os.path.isfile(path):
                with open(path, "rb") as f:
                    what = ("file", f.read())
            else:
                what = ("other", None)
            out[os.path.relpath(path, folder)] = (what, oct(st.st_mode))
    out["."] = (("folder", None), oct(os.lstat(folder).st_mode))
    return out
