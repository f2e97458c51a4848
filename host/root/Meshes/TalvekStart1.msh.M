TalvekStart1 start complex, quality M
