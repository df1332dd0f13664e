// The sector viewer (not built yet).
