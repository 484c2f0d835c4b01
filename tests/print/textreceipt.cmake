# (tests of this part are listed here)
