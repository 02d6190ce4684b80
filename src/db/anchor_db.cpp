// area library anchor
