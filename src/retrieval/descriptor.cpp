// placeholder until descriptor reading lands
