// Shared test helpers live here (temporary trees, headless runs, screen dumps).
